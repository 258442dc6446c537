function expectError(call, identifier, description)
%EXPECTERROR  Checks that call() raises an error with the given identifier.
try
  call();
  expect(false, '%s: no error, expected %s', description, identifier);
catch err
  expect(strcmp(err.identifier, identifier), '%s: error %s (%s), expected %s', ...
         description, err.identifier, err.message, identifier);
end
end
