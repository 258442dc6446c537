function text = describeOutcome(outcome)
%DESCRIBEOUTCOME  A call's outcome (callOutcome) in one line, for a failed check.
if ~isempty(outcome.message)
  text = sprintf('the error "%s" (identifier "%s")', strrep(outcome.message, "\n", '\n'), outcome.identifier);
  return;
end
parts = cellfun(@(x) sprintf('%s %s', class(x), mat2str(double(x), 17)), outcome.outputs, 'UniformOutput', false);
text = sprintf('[%s], printed "%s", warning "%s"', strjoin(parts, ', '), ...
               strrep(outcome.printed, "\n", '\n'), strrep(outcome.lastwarn, "\n", '\n'));
end
