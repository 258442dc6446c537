function expectEqual(actual, expected, what)
%EXPECTEQUAL  A check that fails unless ACTUAL equals EXPECTED in value, class and size.
ok = isequal(actual, expected) && strcmp(class(actual), class(expected)) ...
     && isequal(size(actual), size(expected));
if ~ok
  what = sprintf('%s: got %s, expected %s', what, describe(actual), describe(expected));
end
expect(ok, '%s', what);
end

function text = describe(value)
if ischar(value)
  text = ['"' strrep(value, sprintf('\n'), '\n') '"'];
else
  text = sprintf('%s %s', class(value), mat2str(double(value), 17));
end
end
