function expectMessage(call, message, what)
%EXPECTMESSAGE  A check that fails unless CALL() raises the error MESSAGE.
%   MESSAGE is the gateway's text; Octave shows it after "pottsAnneal: "
%   and without a final newline.
expected = ['pottsAnneal: ' regexprep(message, '\n$', '')];
try
  call();
  expect(false, '%s: no error, expected "%s"', what, expected);
catch err
  expect(strcmp(err.message, expected), '%s: error "%s", expected "%s"', ...
         what, err.message, expected);
end
end
