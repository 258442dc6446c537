function requireNumbers(helper, id, name, value)
%REQUIRENUMBERS  Error helper:id unless value is real numbers (any numeric class).
cause = nonNumericCause(value);
if ~isempty(cause)
  error([helper ':' id], '%s must be real numbers, not %s.', name, cause);
end
end
