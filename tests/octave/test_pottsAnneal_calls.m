% pottsAnneal in Octave, called as a user calls it: results, printed lines,
% warnings, errors, the random sequence across calls and after "clear".
% Run with the module's folder, this folder, tests/octave_helpers and matlab/
% on the path; POTTS_MODULE_KIND ('oct' or 'mex') names the module meant.
expectModule();
[ring_adj, ring_lambda, ring_local, ring_temp, ring_burn] = ringProblem();
ring_row = [2 2 1 1 1 1 2 1];
ring_energy = -1.6958368660043295;

% --- A fresh module gives the recorded row; calls continue the sequence;
% "clear pottsAnneal" unloads the module and the sequence starts afresh.
clear pottsAnneal
[~, best, min_energy] = callCaptured(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);
expectEqual(best, ring_row, 'fresh module: row');
expectEqual(min_energy, ring_energy, 'fresh module: energy');

% 64 nodes without edges and no stage: the result is the random start.
isolated = repmat({zeros(1, 0)}, 1, 64);
two_values = repmat({[1; 1]}, 1, 64);
[~, start1] = callCaptured(isolated, isolated, two_values, zeros(1, 0), zeros(1, 0));
[~, start2] = callCaptured(isolated, isolated, two_values, zeros(1, 0), zeros(1, 0));
expect(~isequal(start1, start2), 'a second call continues the random sequence');

clear pottsAnneal
[~, best, min_energy] = callCaptured(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);
expectEqual(best, ring_row, 'after clear: the fresh row again');
expectEqual(min_energy, ring_energy, 'after clear: the fresh energy again');
clear functions
[~, best] = callCaptured(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);
expectEqual(best, ring_row, 'after clear functions: the fresh row again');

% --- The printed lines, and the second output as the printed energy.
clear pottsAnneal
[printed, best, min_energy] = callCaptured(ring_adj, ring_lambda, ring_local, [0.1 100], [200 30]);
expectEqual(printed, sprintf('minEnergy = -3.2437 currEnergy = -0.6288\nenergy found: -3.2437\n'), ...
            'printed lines when the last stage ends above the lowest energy');
expectEqual(best, 2 * ones(1, 8), 'row of the two-stage run');
expectEqual(min_energy, -3.243720864865316, 'energy of the two-stage run');

[printed, best, min_energy] = callCaptured(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);
expect(~isempty(regexp(printed, '^(minEnergy = -?\d+\.\d{4} currEnergy = -?\d+\.\d{4}\n)?energy found: -?\d+\.\d{4}\n$', 'once')), ...
      'printed lines have their form');
expect(~isempty(strfind(printed, sprintf('energy found: %.4f\n', min_energy))), ...
      'the second output is the energy printed');
expect(abs(pottsEnergy(ring_adj, ring_lambda, ring_local, best) - min_energy) < 1e-12, ...
      'the second output is the energy of the first');
expect(isa(best, 'double') && isreal(best) && isequal(size(best), [1 8]), 'result is a real 1 x 8 double');
expect(all(best == 1 | best == 2 | best == 3), 'labels are 1-based');
expect(isa(min_energy, 'double') && isreal(min_energy) && isscalar(min_energy), ...
      'energy is a real double scalar');

% No output requested: the lines are printed and nothing is assigned.
clear ans
printed = evalc('pottsAnneal(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn)');
expect(~isempty(regexp(printed, '^(minEnergy[^\n]*\n)?energy found: -?\d+\.\d{4}\n$', 'once')), ...
      'no output: only the printed lines');
expect(~exist('ans', 'var'), 'no output: ans is not set');

% One output.
evalc('one = pottsAnneal(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);');
expect(isequal(size(one), [1 8]), 'one output: the row');

% --- Conversions: 2.9 is neighbour 2, integer classes read by value.
clear pottsAnneal
[~, ~, e_double] = callCaptured({2, [1 3], 2}, {5, [5 5], 5}, {[1; 2]; [2; 1]; [1; 1]}', 1, 0);
clear pottsAnneal
[~, ~, e_fraction] = callCaptured({2.9, [1.2 3.7], 2.5}, {5, [5 5], 5}, {[1; 2]; [2; 1]; [1; 1]}', 1, 0.9);
expectEqual(e_fraction, e_double, 'neighbours and burn-in counts are truncated');

clear pottsAnneal
[~, as_double] = callCaptured(ring_adj, ring_lambda, ring_local, ring_temp, ring_burn);
classes = {'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'};
for c = 1:numel(classes)
  to = @(x) cast(x, classes{c});
  clear pottsAnneal
  [~, converted] = callCaptured(cellfun(to, ring_adj, 'UniformOutput', false), ring_lambda, ...
                              ring_local, to(ring_temp), to(ring_burn));
  expectEqual(converted, as_double, ['adjMat, temp and burning_time as ' classes{c}]);
end
clear pottsAnneal
[~, converted] = callCaptured(ring_adj, cellfun(@single, ring_lambda, 'UniformOutput', false), ...
                            cellfun(@single, ring_local, 'UniformOutput', false), ring_temp, ring_burn);
single_local = cellfun(@(x) double(single(x)), ring_local, 'UniformOutput', false);
clear pottsAnneal
[~, from_doubles] = callCaptured(ring_adj, ring_lambda, single_local, ring_temp, ring_burn);
expectEqual(converted, from_doubles, 'lambda and local as single');

% A graph without nodes.
[~, best] = callCaptured(cell(1, 0), cell(1, 0), cell(1, 0), 1, 0);
expectEqual(best, zeros(1, 0), 'no nodes: a 1 x 0 row');

% --- Warnings.
chain = {{2, [1 3], 2}, {1, [1 1], 1}, {[1; 2], [2; 1], [1; 1]}};
lambda_warning = sprintf('lambda must be a cell array in size: 1x(num_nodes)\nuniform potentials are taken as a default.');
clamp_warning = sprintf('temperature must be >= 0.01 for numeric stability. updated temperature to 0.01 instead of the given one\n');
lastwarn('');
[printed, best] = callCaptured(chain{1}, [], chain{3}, 1, 5);
expectEqual(lastwarn(), lambda_warning, 'lambda default: the warning');
expect(strncmp(printed, ['warning: ' lambda_warning], numel(lambda_warning) + 9), ...
      'lambda default: the warning comes before the printed lines');
expect(isequal(size(best), [1 3]), 'lambda default: the call goes on');
lastwarn('');
callCaptured(chain{:}, [0.001 -Inf], [1 1]);
expectEqual(lastwarn(), clamp_warning, 'low temperature: the clamp warning');
lastwarn('');
callCaptured(chain{:}, 1, 5);
expectEqual(lastwarn(), '', 'no warning for good arguments');

% Warnings turned into errors (they have no identifier): the call ends with
% the warning's own text, as Octave raises it, and the next call is fine.
warning('error', '');
turned = {{chain{1}, [], chain{3}, 1, 5}, lambda_warning; ...
          {chain{:}, 0.001, 5}, regexprep(clamp_warning, '\n$', '')};
for k = 1:rows(turned)
  try
    pottsAnneal(turned{k, 1}{:});
    expect(false, 'warning as error %d: no error', k);
  catch err
    expectEqual(err.message, turned{k, 2}, sprintf('warning as error %d: its text', k));
  end
end
warning('on', '');
expect(isequal(size(pottsAnneal(chain{:}, 1, 5)), [1 3]), 'after warnings as errors: a call works');

% --- Errors: the documented ones, and those for values the run cannot use.
a = chain{1}; l = chain{2}; c = chain{3};
nl = sprintf('\n');
errors = {
  @() pottsAnneal(a, l, c, 1),                 'Incorrect number of inputs.'
  @() pottsAnneal(a, l, c, 1, 5, 6),           'Incorrect number of inputs.'
  @() pottsAnneal(a, l, c, 1, 5, 6, 7),        'Incorrect number of inputs.'
  @() pottsAnneal(a', l, c, 1, 5),             'adjMat must be 1x(num_nodes) cell array'
  @() pottsAnneal([2 1 2], l, c, 1, 5),        'adjMat must be 1x(num_nodes) cell array'
  @() pottsAnneal({2, [], 2}, l, c, 1, 5),     'each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)'
  @() pottsAnneal(cell(1, 3), l, c, 1, 5),     'each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)'
  @() pottsAnneal(a, l, [c; c], 1, 5),         ['local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in length (num_values(i))' nl]
  @() pottsAnneal(a, l, {[1;2], [1 2 3], [1;1]}, 1, 5), 'each cell {i} in the local cell-array must be a column vector (num_values(i))x1'
  @() pottsAnneal(a, {1, 1, 1}, c, 1, 5),      ['each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))' nl]
  @() pottsAnneal(a, {1, [1; 1], 1}, c, 1, 5), ['each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))' nl]
  @() pottsAnneal(a, l, c, [1; 2], [5 5]),     ['temp must be a row vector: 1x(schedule length)' nl]
  @() pottsAnneal(a, l, c, [1 2], [5 5 5]),    ['burning_time must be a row vector: 1x(schedule length)' nl]
  @() pottsAnneal({'b', [1 3], 2}, l, c, 1, 5),   'adjMat{1} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal({2, [true true], 2}, l, c, 1, 5), 'adjMat{2} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal({2, sparse([1 3]), 2}, l, c, 1, 5), 'adjMat{2} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal({2, {1, 3}, 2}, l, c, 1, 5), 'adjMat{2} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal(a, l, {[1;2], [2;1], [1;1i]}, 1, 5), 'local{3} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal(a, {1, [1 1], struct()}, c, 1, 5), 'lambda{3} must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal(a, l, c, 'a', 5),            'temp must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal(a, l, c, 1, true),           'burning_time must be a real, full numeric array (double, single or an integer class)'
  @() pottsAnneal({2, [1 4], 2}, l, c, 1, 5),  'adjMat{2}(2) must be a node number in 1..3'
  @() pottsAnneal({NaN, [1 3], 2}, l, c, 1, 5), 'adjMat{1}(1) must be a node number in 1..3'
  @() pottsAnneal({0.5, [1 3], 2}, l, c, 1, 5), 'adjMat{1}(1) must be a node number in 1..3'
  @() pottsAnneal(a, l, {[1;2], zeros(0, 1), [1;1]}, 1, 5), 'local{2} must hold at least one potential'
  @() pottsAnneal(a, l, {[1;2], [2;NaN], [1;1]}, 1, 5), 'local{2}(2) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(a, l, {[1;-2], [2;1], [1;1]}, 1, 5), 'local{1}(2) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(a, {1, [1 NaN], 1}, c, 1, 5), 'lambda{2}(2) must be a weight, not NaN'
  @() pottsAnneal(a, l, c, [1 Inf], [5 5]),    'temp(2) must be a temperature, not NaN or +Inf'
  @() pottsAnneal(a, l, c, NaN, 5),            'temp(1) must be a temperature, not NaN or +Inf'
  @() pottsAnneal(a, l, c, 1, NaN),            'burning_time(1) must be a step count in -2147483648..2147483647, not NaN'
  @() pottsAnneal(a, l, c, [1 1], [5 2^31]),   'burning_time(2) must be a step count in -2147483648..2147483647, not NaN'
  % The first argument read decides.
  @() pottsAnneal(a, {1, 1, 1}, [c; c], [1; 2], 5), ['local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in length (num_values(i))' nl]
  @() pottsAnneal(a, l, {[1;NaN], [1 2], [1;1]}, 1, 5), 'each cell {i} in the local cell-array must be a column vector (num_values(i))x1'
};
for k = 1:rows(errors)
  expectMessage(errors{k, 1}, errors{k, 2}, sprintf('error case %d', k));
end
try
  [x, y, z, w] = pottsAnneal(a, l, c, 1, 5);
  expect(false, 'four outputs: no error');
catch err
  expectEqual(err.message, 'pottsAnneal: Too many output arguments.', 'four outputs');
end

% A non-cell lambda warns first, then a wrong temp ends the call.
lastwarn('');
expectMessage(@() pottsAnneal(a, [], c, [1; 2], 5), ['temp must be a row vector: 1x(schedule length)' nl], ...
            'warning then error');
expectEqual(lastwarn(), lambda_warning, 'warning then error: the warning was shown');

finishTests('test_pottsAnneal_calls');
