% The unpacked MATLAB folder for Windows: its folder help (Contents.m, what
% "help pottsanneal" shows) lists every function the folder holds, each with
% the H1 line of its own help, and nothing else.
% Set before running: parent (the folder the zip was unpacked into).
% Octave, like MATLAB, shows a folder's Contents.m once the folder is on the
% path, as a user puts it.
addpath(fullfile(parent, 'pottsanneal'));
contents = evalc('help pottsanneal');
files = dir(fullfile(parent, 'pottsanneal', '*.m'));
names = setdiff(cellfun(@(f) f(1:end-2), {files.name}, 'UniformOutput', false), {'Contents'});
expect(numel(names) >= 5, 'only %d functions in the folder', numel(names));
for k = 1:numel(names)
  text = fileread(fullfile(parent, 'pottsanneal', [names{k} '.m']));
  h1 = regexp(text, ['(?m)^%' upper(names{k}) '\s+(.*?)\s*$'], 'tokens', 'once');
  expect(~isempty(h1), '%s.m has no H1 line', names{k});
  if ~isempty(h1)
    listed = regexp(contents, ['(?m)^\s*' names{k} '\s+- (.*?)\s*$'], 'tokens', 'once');
    expect(~isempty(listed) && strcmp(listed{1}, h1{1}), ...
           'help pottsanneal does not list %s with its H1 line "%s"', names{k}, h1{1});
  end
end
listedNames = regexp(contents, '(?m)^\s*(\w+)\s+- ', 'tokens');
listedNames = cellfun(@(t) t{1}, listedNames, 'UniformOutput', false);
expect(isempty(setdiff(listedNames, names)), ...
       'help pottsanneal lists functions the folder does not hold: %s', ...
       strjoin(setdiff(listedNames, names), ', '));
finishTests('test_win64_folder');
