function known = textChoice(value, choices)
%TEXTCHOICE  Which of the texts choices a value is, in any case: its index, or [] when it is none.
%   Only a character row can be one of them.
known = [];
if ischar(value) && ndims(value) == 2 && size(value, 1) == 1
  known = find(strcmpi(value, choices), 1);
end
end
