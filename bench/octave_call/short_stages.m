function short_stages(moduleDir, threads, cases)
%SHORT_STAGES  Calls of many short stages against the same sweeps in long ones.
%   short_stages(moduleDir, threads) times, with the pottsAnneal module in
%   moduleDir, on 1 thread and on `threads` threads ('Threads'), calls of
%   the same model with stages of 0.25, 0.5, 1, 3 and 32 sweeps, and prints
%   one line a case (bench/step/short_stages.sh gathers them):
%     RESULT <case> <threads> <ns per step> <seconds> <stage end ms> <pows and logs ms>
%   ns per step: the call less a call of one stage without steps (intake,
%   model and start), over its steps, the best of three. For the cases of
%   0 sweeps (stage ends alone) it is the ms of a stage end: the call of
%   that many stages without steps less the call of one, over one fewer
%   stages; beside it the pows of the tempering and the logs of the
%   energy as plain loops of Octave's own (power and log, element by
%   element through the C library), in the same process. The demo case is
%   the whole call of examples/denoise_demo.m's model with pottsSchedule's
%   240 sweeps, nothing taken off.
%   cases: a cell array of case names to run (default all).
%
%   octave-cli --path matlab --path bench/octave_call --path bench/quality \
%     --eval "short_stages('build', 8)"
if nargin < 3
  cases = {};
end
addpath(moduleDir);
rand('seed', 1);
want = @(name) isempty(cases) || any(strcmp(cases, name));

side = 1000;
levels = @(i, j) 0.25 + mod(7 * i + 13 * j, 16) / 16;
[adj, lambda16] = pottsGrid([side side], 4, levels);
distinct = @(i, j) 0.5 + (7 * i + 13 * j) / (20 * side^2);
local2 = num2cell(0.05 + 0.95 * rand(2, side^2), 1);
counts = unique([1 threads]);

grid = {
  % name, lambda, local, sweeps per stage, stages
  'grid2-16w-s32',   1, 2, 32, 2
  'grid2-16w-s3',    1, 2, 3, 21
  'grid2-16w-s1',    1, 2, 1, 64
  'grid2-16w-s0.5',  1, 2, 0.5, 64
  'grid2-16w-s0.25', 1, 2, 0.25, 64
  'grid2-distinct-s32', 2, 2, 32, 2
  'grid2-distinct-s1',  2, 2, 1, 64
  'grid8-16w-s32',   1, 8, 32, 2
  'grid8-16w-s1',    1, 8, 1, 32
  'grid20-16w-s32',  1, 20, 8, 2
  'grid20-16w-s1',   1, 20, 1, 16
  'grid2-16w-end',   1, 2, 0, 32
  'grid8-16w-end',   1, 8, 0, 16
};
lambdas = {lambda16, []};
if any(cellfun(@(n) want(n), grid(:, 1)) & cell2mat(grid(:, 2)) == 2)
  [~, lambdas{2}] = pottsGrid([side side], 4, distinct);
end
locals = struct();
for g = 1:size(grid, 1)
  [name, w, labels, sweeps, stages] = grid{g, :};
  if ~want(name)
    continue;
  end
  key = sprintf('k%d', labels);
  if ~isfield(locals, key)
    locals.(key) = num2cell(0.05 + 0.95 * rand(labels, side^2), 1);
  end
  local = locals.(key);
  temp = 2 * (0.1 / 2) .^ ((0:stages - 1) / max(stages - 1, 1));
  steps = round(sweeps * side^2) * ones(1, stages);
  for t = counts
    call = @(tt, bb) pottsAnneal(adj, lambdas{w}, local, tt, bb, 'Seed', 1, 'Display', 'off', 'Threads', t);
    empty = bestOfThree(@() call(1, 0));
    whole = bestOfThree(@() call(temp, steps));
    if sweeps > 0
      fprintf('RESULT %s %d %.3f %.3f - -\n', name, t, 1e9 * (whole - empty) / sum(steps), whole);
    else
      % The pows of a change of temperature and the logs of an energy, as
      % plain loops over the same numbers of values.
      values = [local{:}];
      plain = bestOfThree(@() log(values(1, :) .^ 0.5)) ;
      plain = plain + bestOfThree(@() values .^ 0.5) - bestOfThree(@() values(1, :) .^ 0.5);
      fprintf('RESULT %s %d %.3f %.3f %.3f %.3f\n', name, t, 1e3 * (whole - empty) / (stages - 1), whole, ...
              1e3 * (whole - empty) / (stages - 1), 1e3 * plain);
    end
  end
end

if want('demo')
  demo = bench_model('demo');
  [tempD, btD] = pottsSchedule(demo.adjMat, demo.lambda, demo.local, 240);
  for t = counts
    whole = bestOfThree(@() pottsAnneal(demo.adjMat, demo.lambda, demo.local, tempD, btD, 'Seed', 1, ...
                                   'Display', 'off', 'Threads', t));
    fprintf('RESULT demo %d %.3f %.3f - -\n', t, 1e9 * whole / sum(btD), whole);
  end
end
end
