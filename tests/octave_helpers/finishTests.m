function finishTests(name)
%FINISHTESTS  Ends a test script: exit status 1 when any check failed.
global helperTestFailures
if isempty(helperTestFailures) || helperTestFailures == 0
  fprintf('%s: all checks passed\n', name);
  exit(0);
end
fprintf('%s: %d check(s) failed\n', name, helperTestFailures);
exit(1);
end
