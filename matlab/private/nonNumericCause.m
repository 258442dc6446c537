function cause = nonNumericCause(value)
%NONNUMERICCAUSE  Why a value is not real numbers, or '' when it is.
%   Real numbers are a numeric array of any class, full or sparse, without
%   an imaginary part. Logical and text arrays are refused rather than read
%   as 0/1 or character codes: what they would mean is a guess.
cause = '';
if isnumeric(value) && isreal(value)
  return;
end
if islogical(value)
  cause = 'logical';
elseif ischar(value)
  cause = 'text';
elseif isnumeric(value)
  cause = 'complex';
elseif iscell(value)
  cause = 'a cell array';
elseif isstruct(value)
  cause = 'a struct';
elseif isa(value, 'function_handle')
  cause = 'a function handle';
else
  cause = ['of class ' class(value)];
end
end
