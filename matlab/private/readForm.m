function [positional, form] = readForm(helper, args, minCount, maxCount, countMessage, forms)
%READFORM  A helper's positional arguments and the value of its option 'Form'.
%   args are the arguments of the call: at least minCount and at most
%   maxCount positional ones, then the name-value pair 'Form', value (the
%   name in any case, at most once). The text 'Form' after the first
%   minCount arguments ends the positional ones early: those left out take
%   their defaults, as [] in their place does. form is the value, one of
%   the texts forms (in any case), returned as forms spells it; forms{1}
%   without the option. countMessage is the helper's error for a wrong
%   number of positional arguments.
first = numel(args) + 1;
for a = minCount + 1:numel(args)
  if isOptionName(args{a})
    first = a;
    break;
  end
end
positional = args(1:first - 1);
pairs = args(first:end);
if numel(positional) < minCount || numel(positional) > maxCount
  if numel(positional) > maxCount && ischar(positional{maxCount + 1})
    % A name that is not an option, where the options would begin.
    pairs = args(maxCount + 1:end);
    positional = positional(1:maxCount);
  else
    error([helper ':nargin'], '%s', countMessage);
  end
end
form = forms{1};
if mod(numel(pairs), 2) ~= 0
  error([helper ':option'], 'options must come as name-value pairs: ''Form'', %s.', ...
        joinChoices(forms));
end
given = false;
for p = 1:2:numel(pairs)
  if ~isOptionName(pairs{p})
    error([helper ':option'], 'option %d is not an option name; the option is Form.', (p + 1) / 2);
  end
  if given
    error([helper ':option'], 'Form is given more than once.');
  end
  given = true;
  value = pairs{p + 1};
  known = textChoice(value, forms);
  if isempty(known)
    if ischar(value)
      shown = ['''' value(:).' ''''];
    else
      shown = describeShape(value);
    end
    error([helper ':Form'], 'Form must be %s, not %s.', joinChoices(forms), shown);
  end
  form = forms{known};
end
end

function yes = isOptionName(value)
yes = ~isempty(textChoice(value, {'Form'}));
end

function text = joinChoices(forms)
% 'cell' or 'sparse'
quoted = strcat('''', forms, '''');
text = strjoin(quoted, ' or ');
end
