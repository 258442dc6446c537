% A call without 'Threads' (the host's count of threads) against the same
% call with 'Threads', 1 and with OMP_NUM_THREADS=1, on a 1000 x 1000 grid
% with 2 labels and weights in 16 levels, 2 stages of 10^8 steps: the whole
% call, best of three, less the same call without steps (the conversion of
% the arguments and the stage ends), all in one run. Prints the times, the
% ratios, the load before and after, and whether the results are equal.
%
%   octave-cli --path matlab --path build bench/octave_call/default_threads.m
%   POTTS_STEPS=1e7 octave-cli ...      (fewer steps a stage, for a quick look)
1;

function [seconds, outputs] = bestOfThree(call)
seconds = Inf;
for r = 1:3
  started = tic;
  [best, energy, stages] = call();
  seconds = min(seconds, toc(started));
end
outputs = {best, energy, rmfield(stages, 'threads'), stages.threads};
end

if ~exist('pottsGrid', 'file')
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab'));
end
steps = 1e8;
if ~isempty(getenv('POTTS_STEPS'))
  steps = str2double(getenv('POTTS_STEPS'));
end
rand('seed', 3);
side = 1000;
[adjMat, lambda] = pottsGrid([side side], 4, @(i, j) 0.25 + floor(16 * rand(size(i))) / 16);
local = pottsGaussianLocal(rand(side), [0 1], 0.5);
temp = [1.5 0.5];
burn = [steps steps];
[~, load_before] = system('uptime');
anneal = @(varargin) pottsAnneal(adjMat, lambda, local, temp, burn, 'Seed', 5, 'Display', 'off', varargin{:});
no_steps = bestOfThree(@() pottsAnneal(adjMat, lambda, local, temp, [0 0], 'Seed', 5, 'Display', 'off'));
[one, one_out] = bestOfThree(@() anneal('Threads', 1));
[default, default_out] = bestOfThree(@() anneal());
omp_before = getenv('OMP_NUM_THREADS');
setenv('OMP_NUM_THREADS', '1');
[omp_one, omp_out] = bestOfThree(@() anneal());
if isempty(omp_before)
  unsetenv('OMP_NUM_THREADS');
else
  setenv('OMP_NUM_THREADS', omp_before);
end
[~, load_after] = system('uptime');

printf('module %s; nproc (''overridable'') %d, cores %d\n', which('pottsAnneal'), nproc('overridable'), nproc());
printf('%d x %d grid, 2 labels, 2 stages of %g steps; seconds without the call without steps (%.3f s):\n', ...
       side, side, steps, no_steps);
printf('  Threads 1            %8.3f\n', one - no_steps);
printf('  without Threads      %8.3f   on %s threads: %.2f times as fast\n', default - no_steps, ...
       mat2str(default_out{4}), (one - no_steps) / (default - no_steps));
printf('  OMP_NUM_THREADS=1    %8.3f   on %s threads: %.2f of Threads 1''s time\n', omp_one - no_steps, ...
       mat2str(omp_out{4}), (omp_one - no_steps) / (one - no_steps));
printf('results equal: %d (without Threads), %d (OMP_NUM_THREADS=1)\n', ...
       isequal(default_out(1:3), one_out(1:3)), isequal(omp_out(1:3), one_out(1:3)));
printf('load before: %sload after:  %s', load_before, load_after);
