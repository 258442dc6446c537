function expect(condition, varargin)
%EXPECT  One check of a test script: prints a line and counts it when it fails.
%   expect(condition, format, ...) fails unless condition is non-empty and
%   all true. finishTests reports the count and sets the exit status.
global helperTestFailures
if isempty(helperTestFailures)
  helperTestFailures = 0;
end
if isempty(condition) || ~all(logical(condition(:)))
  helperTestFailures = helperTestFailures + 1;
  fprintf('FAIL: %s\n', sprintf(varargin{:}));
end
end
