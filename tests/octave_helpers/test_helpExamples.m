% Every helper's help: each example runs as it stands in a fresh workspace
% (it defines what it uses), and See also names pottsAnneal and every other
% helper.
1;

function lines = helpLines(file)
% The first block of comment lines of a function file, each without its '%'.
text = fileread(file);
lines = regexp(text, '\r?\n', 'split');
first = find(strncmp(lines, '%', 1), 1);
last = first - 1 + find(~strncmp(lines(first:end), '%', 1), 1) - 1;
lines = regexprep(lines(first:last), '^%', '');
end

function examples = examplesOf(lines)
% The lines under each "Example:" heading that are indented deeper than it.
examples = {};
headings = find(~cellfun('isempty', regexp(lines, '^\s*Examples?:\s*$', 'once')));
for h = headings
  depth = numel(regexp(lines{h}, '^\s*', 'match', 'once'));
  code = {};
  for k = h + 1:numel(lines)
    indent = numel(regexp(lines{k}, '^\s*', 'match', 'once'));
    if isempty(strtrim(lines{k})) || indent <= depth
      break;
    end
    code{end + 1} = lines{k};
  end
  examples{end + 1} = strjoin(code, sprintf('\n'));
end
end

function message = runExample(code)
% Runs code in a workspace of its own; the error message, or '' without one.
message = '';
try
  evalc(code);
catch err
  message = err.message;
end
end

helpers = {'pottsGrid', 'pottsGraph', 'pottsGaussianLocal', 'pottsSchedule', 'pottsEnergy'};
here = fileparts(mfilename('fullpath'));
for h = 1:numel(helpers)
  name = helpers{h};
  lines = helpLines(fullfile(here, '..', '..', 'matlab', [name '.m']));
  examples = examplesOf(lines);
  expect(~isempty(examples), '%s: its help has no example', name);
  for e = 1:numel(examples)
    message = runExample(examples{e});
    expect(isempty(message), '%s, example %d: %s\n%s', name, e, message, examples{e});
  end
  seeAlso = strjoin(lines(find(~cellfun('isempty', strfind(lines, 'See also')), 1):end), ' ');
  for other = [{'pottsAnneal'}, helpers(~strcmp(helpers, name))]
    expect(~isempty(regexp(seeAlso, ['\<' other{1} '\>'], 'once')), ...
           '%s: See also does not name %s', name, other{1});
  end
end

finishTests('helpExamples');
