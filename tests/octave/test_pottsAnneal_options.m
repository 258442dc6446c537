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
expectEqual(fieldnames(stages)', {'temp', 'steps', 'energy', 'changed', 'threads'}, 'the stage record''s fields');
expectEqual(stages.threads, [1 1 1], 'threads: one on a small model');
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
  @() pottsAnneal(adj, lambda, local, temp, burn, 'Display', 'quiet'), 'Display must be ''on'', ''off'' or ''iter'''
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
% and the module's sequence left where one thread leaves it; a call without
% the option (on Octave's count of threads) among them. The stage records
% differ in their threads only.
[g_adj, g_lambda] = pottsGrid([160 160], 4, 0.8);
g_local = arrayfun(@(i) [0.5 + 0.4 * (mod(i, 160) < 80); 0.6; 0.7 - 0.3 * (i > 12800)], 1:25600, 'UniformOutput', false);
g_temp = [2 0.7 0.2];
g_burn = [300000 300000 300000];
for threads = {2, 4, 32, 0, []}
  if isempty(threads{1})
    option = {};
    name = 'without Threads';
  else
    option = {'Threads', threads{1}};
    name = sprintf('Threads %d', threads{1});
  end
  clear pottsAnneal
  [p1, b1, e1] = callCaptured(g_adj, g_lambda, g_local, g_temp, g_burn, 'Threads', 1);
  [~, next1] = callCaptured(adj, lambda, local, temp, burn);
  clear pottsAnneal
  [pn, bn, en] = callCaptured(g_adj, g_lambda, g_local, g_temp, g_burn, option{:});
  [~, nextn] = callCaptured(adj, lambda, local, temp, burn);
  expect(isequal(pn, p1) && isequal(bn, b1) && isequal(en, e1), ...
         '%s: the row, energy and printed lines of one thread', name);
  expectEqual(nextn, next1, sprintf('%s: the next call continues the sequence as after one thread', name));
  [~, ~, s1] = pottsAnneal(g_adj, g_lambda, g_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off', 'Threads', 1);
  [~, ~, sn] = pottsAnneal(g_adj, g_lambda, g_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off', option{:});
  expect(isequal(rmfield(sn, 'threads'), rmfield(s1, 'threads')), '%s: the stage record of one thread', name);
  expectEqual(s1.threads, [1 1 1], 'Threads 1: one thread a stage');
end

% --- Threads on the same grid numbered at random (regions of an order of the
% graph, the module's arrays in that order): the results of one thread, the
% labels in the caller's numbering.
rand('seed', 3);
[~, p] = sort(rand(1, 25600));
r_adj = cell(1, 25600);
r_adj(p) = cellfun(@(list) p(list), g_adj, 'UniformOutput', false);
r_lambda = g_lambda;
if iscell(g_lambda)
  r_lambda(p) = g_lambda;
end
r_local = cell(1, 25600);
r_local(p) = g_local;
clear pottsAnneal
[p1, b1, e1] = callCaptured(r_adj, r_lambda, r_local, g_temp, g_burn, 'Threads', 1);
clear pottsAnneal
[pn, bn, en] = callCaptured(r_adj, r_lambda, r_local, g_temp, g_burn, 'Threads', 4);
expect(isequal(pn, p1) && isequal(bn, b1) && isequal(en, e1), 'numbered at random: the row, energy and lines of one thread');
[~, ~, s1] = pottsAnneal(r_adj, r_lambda, r_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off', 'Threads', 1);
[~, ~, sn] = pottsAnneal(r_adj, r_lambda, r_local, g_temp, g_burn, 'Seed', 8, 'Display', 'off', 'Threads', 4);
expect(isequal(rmfield(sn, 'threads'), rmfield(s1, 'threads')), 'numbered at random: the stage record of one thread');
expect(all(sn.threads <= 4), 'numbered at random: at most the threads asked');

% --- Threads on a path numbered at random whose entries are held at their
% lower-numbered end only (accepted, and annealed one way): the results of
% one thread on every count.
rand('twister', 1);
n = 2^15;
p = randperm(n);
o_adj = repmat({zeros(1, 0)}, 1, n);
for k = 1:n-1
  i = min(p(k), p(k+1));
  o_adj{i}(end+1) = max(p(k), p(k+1));
end
o_lambda = cellfun(@(x) ones(size(x)), o_adj, 'UniformOutput', false);
o_local = repmat({[0.6; 0.4]}, 1, n);
o_one = pottsAnneal(o_adj, o_lambda, o_local, [1 0.5], [4e6 1e6], 'Seed', 1, 'Display', 'off', 'Threads', 1);
for threads = [2 3 8 16]
  o_many = pottsAnneal(o_adj, o_lambda, o_local, [1 0.5], [4e6 1e6], 'Seed', 1, 'Display', 'off', 'Threads', threads);
  expect(isequal(o_many, o_one), sprintf('one-sided path numbered at random, %d threads: the labels of one', threads));
end

% --- Without 'Threads', Octave's nproc ('overridable'): OMP_NUM_THREADS
% sets it, even within a session. A stage without steps runs on one. Below
% the count, a call takes as many threads as pay on the machine's load.
stage_burn = [300000 0 300000];
threads_of = @(varargin) getfield(nthargout(3, @pottsAnneal, g_adj, g_lambda, g_local, g_temp, stage_burn, ...
                                            'Seed', 8, 'Display', 'off', varargin{:}), 'threads');
omp_before = getenv('OMP_NUM_THREADS');
unsetenv('OMP_NUM_THREADS');
within = @(threads, most) all(threads >= 1 & threads <= most) && threads(2) == 1;
expect(within(threads_of(), nproc('overridable')), 'at most the threads of nproc (''overridable''), one without steps');
setenv('OMP_NUM_THREADS', '1');
expectEqual(threads_of(), [1 1 1], 'OMP_NUM_THREADS=1: one thread');
if nproc() >= 2
  setenv('OMP_NUM_THREADS', '2');
  expect(within(threads_of(), 2), 'OMP_NUM_THREADS=2: at most two threads where there are steps');
end
if isempty(omp_before)
  unsetenv('OMP_NUM_THREADS');
else
  setenv('OMP_NUM_THREADS', omp_before);
end

% --- An nproc of the user's: its count, even where the call's outputs are
% ignored (~); one that fails or answers no count gives one thread, shows
% nothing, and the call goes on.
shadowed = warning('off', 'Octave:shadowed-function');
confirm_recursive_rmdir(false, 'local');
answers = {'error(''no count here'');', 1
           'n = ''eight'';',            1
           'n = [4 4];',                1
           'n = int32(4);',             1
           'n = -1;',                   1
           'n = 2;',                    2};
for k = 1:rows(answers)
  % A folder of its own for each: Octave might not see a file rewritten
  % within the same second.
  shadow = tempname();
  mkdir(shadow);
  file = fopen(fullfile(shadow, 'nproc.m'), 'w');
  fprintf(file, 'function n = nproc(varargin)\n%s\nend\n', answers{k, 1});
  fclose(file);
  addpath(shadow);
  rehash();
  shown = evalc('pottsAnneal(g_adj, g_lambda, g_local, g_temp, stage_burn, ''Seed'', 8, ''Display'', ''off'');');
  % The first output ignored: the one that a function reached through
  % feval would have taken for its own.
  [~, ~, st] = pottsAnneal(g_adj, g_lambda, g_local, g_temp, stage_burn, 'Seed', 8, 'Display', 'off');
  row = pottsAnneal(g_adj, g_lambda, g_local, g_temp, stage_burn, 'Seed', 8, 'Display', 'off');
  rmpath(shadow);
  rmdir(shadow, 's');
  if answers{k, 2} == 1
    expectEqual(st.threads, [1 1 1], sprintf('nproc as %s: one thread', answers{k, 1}));
  else
    expect(within(st.threads, answers{k, 2}), 'nproc as %s: at most its threads', answers{k, 1});
  end
  expectEqual(shown, '', sprintf('nproc as %s: nothing shown', answers{k, 1}));
  expectEqual(row, pottsAnneal(g_adj, g_lambda, g_local, g_temp, stage_burn, 'Seed', 8, 'Display', 'off', 'Threads', 1), ...
              sprintf('nproc as %s: the row of one thread', answers{k, 1}));
end
warning(shadowed);

% --- 'Display', 'iter': a line as each stage ends, the clamp warning in
% its place, then the end lines; the seconds since the call began.
iter_temp = [2 0.001 1 1.5];
iter_burn = [50 -3 20.7 30];
printed = evalc('[~, e, stages] = pottsAnneal(adj, lambda, local, iter_temp, iter_burn, ''Seed'', 4, ''Display'', ''iter'');');
expected = '';
lowest = cummin(stages.energy);
for j = 1:4
  if iter_temp(j) < 0.01
    expected = [expected 'warning: temperature must be >= 0.01 for numeric stability. updated temperature to 0.01 instead of the given one' "\n"];
  end
  expected = [expected sprintf('stage %d of 4: temp = %.4f steps = %d energy = %.4f minEnergy = %.4f time = * s\n', ...
                               j, stages.temp(j), stages.steps(j), stages.energy(j), lowest(j))];
end
if stages.energy(end) > e
  expected = [expected sprintf('minEnergy = %.4f currEnergy = %.4f\n', e, stages.energy(end))];
end
expected = [expected sprintf('energy found: %.4f\n', e)];
expectEqual(regexprep(printed, 'time = \d+\.\d{3} s', 'time = * s'), expected, 'Display iter: its lines');
seconds = str2double(regexp(printed, 'time = (\d+\.\d{3}) s', 'tokens', 'once'));
expect(seconds >= 0 && seconds < 60, 'Display iter: the seconds since the call began');
evalc('iter_row = pottsAnneal(adj, lambda, local, iter_temp, iter_burn, ''Seed'', 4, ''Display'', ''iter'');');
quiet_row = pottsAnneal(adj, lambda, local, iter_temp, iter_burn, 'Seed', 4, 'Display', 'off');
expectEqual(iter_row, quiet_row, 'Display iter: the row of Display off');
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
