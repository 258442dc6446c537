function text = describeOutcome(outcome)
%DESCRIBEOUTCOME  A call's outcome (callOutcome) in one line, for a failed check.
if ~isempty(outcome.message)
  text = sprintf('the error "%s" (identifier "%s")', strrep(outcome.message, "\n", '\n'), outcome.identifier);
  return;
end
parts = cellfun(@describeValue, outcome.outputs, 'UniformOutput', false);
text = sprintf('[%s], printed "%s", warning "%s"', strjoin(parts, ', '), ...
               strrep(outcome.printed, "\n", '\n'), strrep(outcome.lastwarn, "\n", '\n'));
end

function text = describeValue(x)
if isstruct(x)
  fields = cellfun(@(f) sprintf('%s %s', f, describeValue(x.(f))), fieldnames(x), 'UniformOutput', false);
  text = sprintf('struct(%s)', strjoin(fields', ', '));
else
  text = sprintf('%s %s', class(x), mat2str(double(x), 17));
end
end
