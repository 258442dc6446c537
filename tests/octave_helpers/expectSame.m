function expectSame(cases)
%EXPECTSAME  For every row {call, reference, description}: the same results.
%   The call must end as the reference does: with the same result, class
%   and size included, and without an error.
for c = 1:size(cases, 1)
  description = cases{c, 3};
  try
    got = cases{c, 1}();
    wanted = cases{c, 2}();
    expect(isequal(class(got), class(wanted)) && isequal(got, wanted), ...
           '%s: result differs from the reference call', description);
  catch err
    expect(false, '%s: error %s (%s)', description, err.identifier, err.message);
  end
end
end
