% The call without steps in the compact form, pottsAnneal(W, [], local, 1, 0),
% against the same call in the cell form (pottsGrid's lists and local's
% columns as cells), on a 1000 x 1000 grid with 4 labels: W from the grid's
% edges (sparse(i, j, w, N, N) over both ends) and a 4 x N matrix. Both
% forms in one Octave process, taking turns, the best of five calls each,
% for the .oct and the .mex; the ratio is the compact form's time over the
% cell form's with the same module. Prints the table, the load before and
% after, and whether the two forms gave the same labels.
%
%   octave-cli --path matlab bench/octave_call/compact_intake.m
%   POTTS_BUILD=build-bench octave-cli --path matlab bench/octave_call/compact_intake.m
%
% The modules come from $POTTS_BUILD (default build/): the .oct from the
% folder itself, the .mex from its mex-only/ folder.
1;

function [seconds, best] = bestOfTurns(calls)
% The shortest time of each call over five turns, the calls taking turns.
seconds = Inf(1, numel(calls));
best = cell(1, numel(calls));
for turn = 1:5
  for c = 1:numel(calls)
    started = tic;
    best{c} = calls{c}();
    seconds(c) = min(seconds(c), toc(started));
  end
end
end

root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
if ~exist('pottsGrid', 'file')
  addpath(fullfile(root, 'matlab'));
end
build = getenv('POTTS_BUILD');
if isempty(build)
  build = fullfile(root, 'build');
end
folders = {'.oct', build; '.mex', fullfile(build, 'mex-only')};

side = 1000;
n = side * side;
rand('seed', 5);
[adjMat, lambda, edges] = pottsGrid([side side], 4, 1);
W = sparse([edges(:, 1); edges(:, 2)], [edges(:, 2); edges(:, 1)], [edges(:, 3); edges(:, 3)], n, n);
clear edges
local = cell2mat(pottsGaussianLocal(rand(side), [0 1/3 2/3 1], 0.4));
local_cells = num2cell(local, 1);
calls = {@() pottsAnneal(adjMat, lambda, local_cells, 1, 0, 'Seed', 7, 'Display', 'off'), ...
         @() pottsAnneal(W, [], local, 1, 0, 'Seed', 7, 'Display', 'off')};

[~, load_before] = system('uptime');
results = {};
for f = 1:rows(folders)
  addpath(folders{f, 2});
  clear pottsAnneal
  [module_dir, ~, ext] = fileparts(which('pottsAnneal'));
  if ~strcmp(ext, folders{f, 1})
    error('compact_intake: no %s module in %s', folders{f, 1}, folders{f, 2});
  end
  calls{1}();  % the module loaded before it is timed
  [seconds, best] = bestOfTurns(calls);
  results(end + 1, :) = {folders{f, 1}, seconds, isequal(best{1}, best{2})};
  clear pottsAnneal
  rmpath(folders{f, 2});
end
[~, load_after] = system('uptime');

printf('1000 x 1000 grid, 4 labels: the call without steps (temp 1, burning_time 0), best of 5 turns\n\n');
printf('| module | cell form (s) | compact form (s) | compact / cell | compact ns per node | same labels |\n');
printf('|---|---:|---:|---:|---:|---|\n');
for r = 1:rows(results)
  [module, seconds, same] = results{r, :};
  printf('| %s | %.4f | %.4f | %.3f | %.1f | %d |\n', module, seconds(1), seconds(2), ...
         seconds(2) / seconds(1), 1e9 * seconds(2) / n, same);
end
printf('\nload before: %sload after:  %s', load_before, load_after);
