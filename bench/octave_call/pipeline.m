function pipeline(side, sweeps, repeats)
%PIPELINE  The README's first call, part by part, in the cell form and in the compact form.
%   pipeline(side, sweeps, repeats), with a module and matlab/ on the path:
%   a side x side image of four grey levels with noise (default 1000; 2000
%   for the larger one), labelled as the README's first call labels it:
%   pottsGrid (4 neighbours, weight 1), pottsGaussianLocal, pottsSchedule
%   with `sweeps` sweeps (default 300), the pottsAnneal call (default
%   threads, 'Seed' 1) and pottsEnergy of its result. The cell form (the
%   lists of cells) and the compact form (a sparse W, lambda [], a 4 x N
%   matrix of potentials) alternate, `repeats` times (default 3); the table
%   gives the shortest time of each part and its ratio to the cell form's,
%   with the load before and after. The call is split into its fixed cost,
%   that of a call of one stage without steps (the arguments read, the
%   model built, one energy), and the steps with the stage ends (the whole
%   call less that). A module that does not take the compact form is
%   called in the cell form only (a call on two nodes tells), and the
%   compact form's pottsEnergy gets the cell form's labels. Both forms must
%   give the same schedule and energy, and with a module that takes both,
%   the same labels.
%
%     octave-cli --path build --path matlab --path bench/octave_call --eval "pipeline"
%     octave-cli --path build --path matlab --path bench/octave_call --eval "pipeline(2000)"
if nargin < 1 || isempty(side)
  side = 1000;
end
if nargin < 2 || isempty(sweeps)
  sweeps = 300;
end
if nargin < 3 || isempty(repeats)
  repeats = 3;
end
[~, loadBefore] = system('uptime');
randn('seed', 1);
clean = kron([0 1/3; 2/3 1], ones(side / 2));
noisy = clean + 0.4 * randn(size(clean));
clear clean

[compactCall, refusal] = takesCompactForm();
forms = {'cell', 'compact'};
parts = {'pottsGrid', 'pottsGaussianLocal', 'pottsSchedule', 'pottsAnneal without steps', ...
         'its steps and stage ends', 'pottsEnergy'};
helperParts = [1 2 3 6];
seconds = Inf(numel(forms), numel(parts));
for r = 1:repeats
  [cellTimes, cellResult] = timeParts(noisy, sweeps, 'cell', true, []);
  [compactTimes, compactResult] = timeParts(noisy, sweeps, 'compact', compactCall, cellResult.labels);
  seconds = min(seconds, [cellTimes; compactTimes]);
  if r == 1
    same = isequal(cellResult.temp, compactResult.temp) && ...
           isequal(cellResult.burning_time, compactResult.burning_time) && ...
           cellResult.energy == compactResult.energy && ...
           isequal(cellResult.labels, compactResult.labels);
  end
end
[~, loadAfter] = system('uptime');

printf('%d x %d pixels, 4 labels, %g sweeps, best of %d\n\n', side, side, sweeps, repeats);
printf('| part | cell form s | compact form s | compact / cell |\n|---|---:|---:|---:|\n');
for p = 1:numel(parts)
  printRow(parts{p}, seconds(:, p));
end
printRow('the helpers (grid, local, schedule, energy)', sum(seconds(:, helperParts), 2));
printf('\nuptime before: %s\nuptime after:  %s\n', strtrim(loadBefore), strtrim(loadAfter));
if ~compactCall
  printf('pottsAnneal does not take the compact form (%s): its call is not timed in it.\n', refusal);
end
compared = 'schedule and energy';
if compactCall
  compared = 'schedule, labels and energy';
end
if same
  printf('Both forms gave the same %s.\n', compared);
else
  printf('THE FORMS DIFFER in their %s.\n', compared);
end
end

function [seconds, result] = timeParts(noisy, sweeps, form, call, labels)
% The parts of the pipeline in one form, each timed; without the call,
% pottsEnergy gets the labels given.
seconds = NaN(1, 6);
compact = strcmp(form, 'compact');
started = tic;
if compact
  [adjMat, lambda] = pottsGrid(size(noisy), 4, 1.0, 'Form', 'sparse');
else
  [adjMat, lambda] = pottsGrid(size(noisy), 4, 1.0);
end
seconds(1) = toc(started);
started = tic;
if compact
  local = pottsGaussianLocal(noisy, [0 1/3 2/3 1], 0.4, [], 'Form', 'matrix');
else
  local = pottsGaussianLocal(noisy, [0 1/3 2/3 1], 0.4);
end
seconds(2) = toc(started);
started = tic;
[temp, burning_time] = pottsSchedule(adjMat, lambda, local, sweeps);
seconds(3) = toc(started);
if call
  started = tic;
  pottsAnneal(adjMat, lambda, local, 1, 0, 'Seed', 1, 'Display', 'off');
  seconds(4) = toc(started);
  started = tic;
  labels = pottsAnneal(adjMat, lambda, local, temp, burning_time, 'Seed', 1, 'Display', 'off');
  seconds(5) = toc(started) - seconds(4);
end
started = tic;
energy = pottsEnergy(adjMat, lambda, local, labels);
seconds(6) = toc(started);
result = struct('temp', temp, 'burning_time', burning_time, 'labels', labels, 'energy', energy);
end

function [takes, refusal] = takesCompactForm()
% Whether pottsAnneal takes a sparse W, lambda [] and a matrix of
% potentials, tried on two nodes; the module's message when it does not.
refusal = '';
try
  pottsAnneal(sparse([0 1; 1 0]), [], [0.5 1; 1 0.5], 1, 1, 'Display', 'off');
  takes = true;
catch err
  takes = false;
  refusal = ['"' strtrim(err.message) '"'];
end
end

function printRow(name, seconds)
if ~isfinite(seconds(2))
  printf('| %s | %.3f | - | - |\n', name, seconds(1));
else
  printf('| %s | %.3f | %.3f | %.2f |\n', name, seconds(1), seconds(2), seconds(2) / seconds(1));
end
end
