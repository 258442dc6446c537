function expectError(call, identifier, description, fragments)
%EXPECTERROR  Checks that call() raises an error with the given identifier.
%   expectError(call, identifier, description, fragments) also wants each
%   text of fragments (one text or a cell array of them) in the message,
%   so that it names the argument and the cause.
if nargin < 4
  fragments = {};
elseif ischar(fragments)
  fragments = {fragments};
end
try
  call();
  expect(false, '%s: no error, expected %s', description, identifier);
catch err
  expect(strcmp(err.identifier, identifier), '%s: error %s (%s), expected %s', ...
         description, err.identifier, err.message, identifier);
  for f = 1:numel(fragments)
    expect(~isempty(strfind(err.message, fragments{f})), '%s: the message "%s" lacks "%s"', ...
           description, err.message, fragments{f});
  end
end
end
