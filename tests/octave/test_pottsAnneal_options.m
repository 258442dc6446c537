% pottsAnneal's options in Octave, called as a user calls them: a seed that
% repeats a call whatever ran before it, a warm start, silence, the stage
% record, errors that name the option, and seeded calls on a pool of worker
% processes (Octave's parallel package, where it is installed).
% Run with the module's folder, this folder, tests/octave_helpers and matlab/
% on the path; POTTS_MODULE_KIND ('oct' or 'mex') names the module meant.
expectModule();
[adj, lambda, local, temp, burn] = ringProblem();
ring_row = [2 2 1 1 1 1 2 1];
long_temp = [3 1 0.3 0.1];
long_burn = [200 200 200 200];

% --- 'Seed', 1 is a freshly loaded module's first call; a seeded call
% neither reads nor moves the module's own sequence.
clear pottsAnneal
best = pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 1, 'Display', 'off');
expectEqual(best, ring_row, 'Seed 1: the row of a fresh module');
clear pottsAnneal
[~, fresh_first] = callCaptured(adj, lambda, local, long_temp, long_burn);
[~, fresh_second] = callCaptured(adj, lambda, local, long_temp, long_burn);
clear pottsAnneal
[~, first] = callCaptured(adj, lambda, local, long_temp, long_burn);
seeded = pottsAnneal(adj, lambda, local, long_temp, long_burn, 'Seed', 77, 'Display', 'off');
[~, second] = callCaptured(adj, lambda, local, long_temp, long_burn);
expectEqual([first; second], [fresh_first; fresh_second], 'seeded calls leave the sequence as it was');
again = pottsAnneal(adj, lambda, local, long_temp, long_burn, 'seed', uint32(77), 'DISPLAY', 'off');
expectEqual(again, seeded, 'the same seed, the same row, whatever ran before');

% --- Silence, and the stage record.
printed = evalc('[best, e, stages] = pottsAnneal(adj, lambda, local, [2 0.001 1], [50 -3 20.7], ''Seed'', 4, ''Display'', ''off'');');
expect(isempty(strfind(printed, 'nergy')), 'Display off prints no line of the run');
expect(isstruct(stages) && isscalar(stages), 'the stage record is a scalar struct');
expectEqual(fieldnames(stages)', {'temp', 'steps', 'energy', 'changed'}, 'the stage record''s fields');
expectEqual(stages.temp, [2 0.01 1], 'temp: the temperature run at, clamped');
expectEqual(stages.steps, [50 0 20], 'steps: the counts truncated, none below 0');
expect(all(stages.changed <= stages.steps) && stages.changed(2) == 0, 'changed: at most the steps taken');
expectEqual(e, min(stages.energy), 'min_energy is the lowest stage energy');
[~, loud] = callCaptured(adj, lambda, local, [2 0.001 1], [50 -3 20.7], 'Seed', 4);
expectEqual(loud, best, 'Display on and off give the same row');
for k = 1:3
  expect(abs(stages.energy(k) - pottsEnergy(adj, lambda, local, ...
         pottsAnneal(adj, lambda, local, [2 0.001 1](1:k), [50 -3 20.7](1:k), 'Seed', 4, 'Display', 'off'))) < 1e-12, ...
         'stage %d: the energy of the chain at its end', k);
end
lastwarn('');
evalc('pottsAnneal(adj, lambda, local, 0.001, 1, ''Display'', ''off'');');
expect(~isempty(strfind(lastwarn(), 'temperature must be >= 0.01')), 'Display off keeps the warnings');

% --- A warm start: the result is never worse than the start, and a start
% with no stage keeps it exactly.
start = [1 2 3 1 2 3 1 2];
[best, e, stages] = pottsAnneal(adj, lambda, local, zeros(1, 0), zeros(1, 0), 'InitialLabels', start', 'Display', 'off');
expectEqual(best, start, 'an empty schedule keeps the start');
expectEqual(e, pottsEnergy(adj, lambda, local, start), 'min_energy is the start''s energy');
expectEqual(size(stages.temp), [1 0], 'no stage, an empty record');
good = pottsAnneal(adj, lambda, local, long_temp, long_burn, 'Seed', 3, 'Display', 'off');
[best, e] = pottsAnneal(adj, lambda, local, 100, 500, 'InitialLabels', int8(good), 'Seed', 5, 'Display', 'off');
expect(e <= pottsEnergy(adj, lambda, local, good) + 1e-12, 'a hot stage does not lose the warm start');

% --- Errors that name the option.
errors = {
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed'),            'Incorrect number of inputs.'
  @() pottsAnneal(adj, lambda, local, temp, burn, 7, 'Seed'),         'Incorrect number of inputs.'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Sede', 7),         'unknown option ''Sede'': the options are ''Seed'', ''InitialLabels'', ''Display'' and ''Threads'''
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 1, 'seed', 2), 'option ''Seed'' is given more than once'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 1, 'Display'), 'option ''Display'' has no value after it'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed', -1),        'Seed must be a whole number in 0..4294967295, given as a real numeric scalar'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 2^32),      'Seed must be a whole number in 0..4294967295, given as a real numeric scalar'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Display', 'quiet'), 'Display must be ''on'' or ''off'''
  @() pottsAnneal(adj, lambda, local, temp, burn, 'InitialLabels', [1 2]), 'InitialLabels must be a vector of 8 labels, one per node (a row or a column)'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'InitialLabels', [1 2 3 4 1 1 1 1]), 'InitialLabels(4) must be a label in 1..3'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'InitialLabels', [1 2 NaN 1 1 1 1 1]), 'InitialLabels(3) must be a whole number, not NaN, Inf or a fraction'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'InitialLabels', {1}), 'InitialLabels must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 1, 2, 3),   'argument 8 must be an option name, a character vector: ''Seed'', ''InitialLabels'', ''Display'' or ''Threads'''
};
for k = 1:rows(errors)
  expectMessage(errors{k, 1}, errors{k, 2}, sprintf('error case %d', k));
end
try
  [a, b, c, d] = pottsAnneal(adj, lambda, local, temp, burn, 'Seed', 1);
  expect(false, 'four outputs: no error');
catch err
  expectEqual(err.message, 'pottsAnneal: Too many output arguments.', 'four outputs');
end

% --- Threads: the same call as on one thread, more threads than cores too,
% and the module's sequence left where one thread leaves it.
[g_adj, g_lambda] = pottsGrid([160 160], 4, 0.8);
g_local = arrayfun(@(i) [0.5 + 0.4 * (mod(i, 160) < 80); 0.6; 0.7 - 0.3 * (i > 12800)], 1:25600, 'UniformOutput', false);
g_temp = [2 0.7 0.2];
g_burn = [300000 300000 300000];
for threads = [2 4 32 0]
  clear pottsAnneal
  [p1, b1, e1] = callCaptured(g_adj, g_lambda, g_local, g_temp, g_burn);
  [~, next1] = callCaptured(adj, lambda, local, temp, burn);
  clear pottsAnneal
  [pn, bn, en] = callCaptured(g_adj, g_lambda, g_local, g_temp, g_burn, 'Threads', threads);
  [~, nextn] = callCaptured(adj, lambda, local, temp, burn);
  expect(isequal(pn, p1) && isequal(bn, b1) && isequal(en, e1), ...
         'Threads %d: the row, energy and printed lines of one thread', threads);
  expectEqual(nextn, next1, sprintf('Threads %d: the next call continues the sequence as after one thread', threads));
  [~, ~, s1] = pottsAnneal(g_adj, g_lambda, g_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off');
  [~, ~, sn] = pottsAnneal(g_adj, g_lambda, g_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off', 'Threads', threads);
  expect(isequal(sn, s1), 'Threads %d: the stage record of one thread', threads);
end
expectMessage(@() pottsAnneal(adj, lambda, local, temp, burn, 'Threads', -2), ...
              'Threads must be a whole number >= 0 (0: one a core), given as a real numeric scalar', 'Threads -2');

% --- A pool of four worker processes: each seed's row is the one the same
% seed gives here, and the four differ.
if isempty(pkg('list', 'parallel'))
  fprintf('the parallel package is not installed: the pool is not tried\n');
else
  pkg load parallel
  [big_adj, big_lambda] = pottsGrid([30 30], 4, 0.5);
  big_local = arrayfun(@(i) [1 + mod(i, 3); 1.5 + mod(i, 7) / 7; 2 - mod(i, 5) / 5], 1:900, 'UniformOutput', false);
  run = @(s) pottsAnneal(big_adj, big_lambda, big_local, [2 1 0.5], [20000 20000 20000], 'Seed', s, 'Display', 'off');
  rows_on_pool = pararrayfun(4, run, 1:4, 'UniformOutput', false);
  for s = 1:4
    expectEqual(rows_on_pool{s}, run(s), sprintf('pool: seed %d as in this process', s));
  end
  distinct = unique(cell2mat(rows_on_pool'), 'rows');
  expectEqual(rows(distinct), 4, 'pool: four seeds, four rows');
end

finishTests('test_pottsAnneal_options');
