function expectErrors(calls)
%EXPECTERRORS  expectError for every row {call, identifier, description[, fragments]}.
for c = 1:size(calls, 1)
  expectError(calls{c, 1:min(4, size(calls, 2))});
end
end
