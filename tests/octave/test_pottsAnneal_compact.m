% The compact form in Octave, called as a user calls it: pottsAnneal(W, [],
% local, ...) with W a sparse weight matrix and local a K x N matrix (or
% cells) gives what the call on [adjMat, lambda] = pottsGraph(W), with
% local's columns as cells, gives: the same labels, min_energy, printed
% lines, warnings and stage record (but its threads), and the next call
% continues the random sequence alike, on a table of models and options;
% and it refuses what it cannot read, each refusal with its message.
% (Octave keeps no zero in a sparse matrix: stored zeros, which only a MEX
% file makes, are tested through the in-process host.)
% Run with the module's folder, this folder, tests/octave_helpers and matlab/
% on the path; POTTS_MODULE_KIND ('oct' or 'mex') names the module meant.
expectModule();
rand('seed', 11);

% W of an edge list [i j w], both ends.
symmetric = @(edges, n) sparse([edges(:, 1); edges(:, 2)], [edges(:, 2); edges(:, 1)], ...
                               [edges(:, 3); edges(:, 3)], n, n);
% Weights in 16 levels from a lowest one, the same at both ends.
levels = @(lowest) @(i, j) lowest + 0.125 * mod(7 * min(i, j) + 3 * max(i, j), 16);
potentials = @(k, n) 0.1 + 0.9 * rand(k, n);

models = {};
[~, ~, edges] = pottsGrid([30 20], 4, levels(0.25));
models(end + 1, :) = {'4-neighbour grid', symmetric(edges, 600), potentials(3, 600)};
[~, ~, edges] = pottsGrid([17 13], 8, levels(0.25));
models(end + 1, :) = {'8-neighbour grid', symmetric(edges, 221), potentials(2, 221)};
pairs = unique(sort(randi(300, 900, 2), 2), 'rows');
pairs = pairs(pairs(:, 1) ~= pairs(:, 2), :);
models(end + 1, :) = {'random graph', symmetric([pairs, 0.25 + rand(rows(pairs), 1)], 300), potentials(3, 300)};
models(end + 1, :) = {'frustrated random graph', symmetric([pairs, 2 * rand(rows(pairs), 1) - 1], 300), potentials(3, 300)};
[~, ~, a] = pottsGrid([6 5], 4, 1);
[~, ~, b] = pottsGrid([4 4], 8, 0.5);
path = [(47:59)', (48:60)', repmat(0.75, 13, 1)];
models(end + 1, :) = {'several parts', symmetric([a; b + [30 30 0]; path], 60), potentials(2, 60)};
chain = [(2:10)', (3:11)', 0.5 + 0.1 * (2:10)'];
models(end + 1, :) = {'isolated nodes', symmetric(chain(chain(:, 1) ~= 5 & chain(:, 2) ~= 5, :), 12), potentials(3, 12)};
others = setdiff(1:80, 40)';
ring = [others, circshift(others, -1), repmat(0.6, 79, 1)];
models(end + 1, :) = {'a hub', symmetric([ring; repmat(40, 79, 1), others, -0.5 + rand(79, 1)], 80), potentials(4, 80)};
[~, ~, edges] = pottsGrid([12 12], 4, 1);
models(end + 1, :) = {'logical W', logical(symmetric(edges, 144)), potentials(2, 144)};
[~, ~, edges] = pottsGrid([9 7], 4, levels(0.25));
counts = 1 + mod(0:62, 4);
models(end + 1, :) = {'differing label counts', symmetric(edges, 63), arrayfun(@(k) potentials(k, 1), counts, 'UniformOutput', false)};
models(end + 1, :) = {'one node', sparse(1, 1), [0.3; 0.7]};
models(end + 1, :) = {'no nodes', sparse(0, 0), zeros(2, 0)};

option_sets = {{}, {'Seed', 17}, {'Display', 'iter', 'Seed', 3}, {'display', 'OFF'}, {'Threads', 4}, 'start'};
for m = 1:rows(models)
  [name, W, local] = models{m, :};
  n = size(W, 1);
  [adjMat, lambda] = pottsGraph(W);
  if iscell(local)
    forms = {local};
    cell_local = local;
  else
    cell_local = num2cell(local, 1);
    forms = {local, cell_local};
  end
  sweep = max(n, 1);
  temp = [3 1 0.001 0.3];
  burn = [20 * sweep, 10.5 * sweep, -3, 20 * sweep];
  expect(isequal(size(cell_local), [1 n]), '%s: the model has a local per node', name);
  for o = 1:numel(option_sets)
    options = option_sets{o};
    if ischar(options)
      options = {'InitialLabels', 1 + mod(0:n - 1, cellfun(@numel, cell_local))};
    end
    clear pottsAnneal
    from_cells = {recordedCall([{adjMat, lambda, cell_local, temp, burn}, options]), ...
                  recordedCall([{adjMat, lambda, cell_local, temp, burn}, options])};
    expect(isempty(from_cells{1}.message), '%s, options %d: the cell form failed: %s', name, o, from_cells{1}.message);
    for f = 1:numel(forms)
      clear pottsAnneal
      compact = {recordedCall([{W, [], forms{f}, temp, burn}, options]), ...
                 recordedCall([{W, [], forms{f}, temp, burn}, options])};
      expect(isequal(compact, from_cells), '%s, options %d, local as %s: the compact form printed "%s" (%s), the cell form "%s"', ...
             name, o, class(forms{f}), compact{1}.printed, compact{1}.message, from_cells{1}.printed);
    end
  end
end

% --- Threads: every count the call of one thread, and of the cell form; a
% call without steps runs on one.
[adjMat, lambda, edges] = pottsGrid([200 200], 4, levels(0.25));
W = symmetric(edges, 40000);
local = potentials(3, 40000);
cell_local = num2cell(local, 1);
schedule = {[2 0.7 0.2], [300000 300000 300000]};
one = recordedCall([{adjMat, lambda, cell_local}, schedule, {'Threads', 1, 'Seed', 21}]);
for threads = [1 2 3 4 8 16]
  on_threads = recordedCall([{W, [], local}, schedule, {'Threads', threads, 'Seed', 21}]);
  expect(isequal(on_threads, one), 'Threads %d: the cell form''s call of one thread', threads);
end
[~, ~, stages] = pottsAnneal(W, [], local, [1 0.5], [0 -5], 'Display', 'off');
expectEqual(stages.threads, [1 1], 'no steps: one thread a stage');

% --- Refusals: the first failing check decides, in the order W, local,
% lambda, then the cell form's checks of temp, burning_time and the options.
W = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);
L = [1 2 1; 2 1 1];
with = @(W, i, j, w) subsasgn(W, substruct('()', {i, j}), w);
not_columns = 'local must be a num_values x num_nodes matrix beside a sparse W, one column per node of W (3), not ';
not_doubles = 'local must be a real, full double matrix (num_values x num_nodes) or a 1x(num_nodes) cell array beside a sparse W';
diagonal = ' must be 0: the diagonal of W must be zero (a node cannot be its own neighbour)';
no_lambda = 'lambda must be [] beside a sparse W, whose entries are the weights';
nl = sprintf('\n');
errors = {
  @() pottsAnneal(sparse(3, 4), [], L, 1, 5),              'W must be a square sparse matrix, num_nodes x num_nodes, not 3 x 4'
  @() pottsAnneal(sparse(1, 0), [], zeros(2, 0), 1, 5),    'W must be a square sparse matrix, num_nodes x num_nodes, not 1 x 0'
  @() pottsAnneal(1i * W, [], L, 1, 5),                    'W must be a real sparse matrix of doubles or logicals, not complex'
  @() pottsAnneal(with(W, 2, 1, NaN), [], L, 1, 5),        'W(2,1) must be a finite weight, not NaN or Inf'
  @() pottsAnneal(with(W, 1, 2, -Inf), [], L, 1, 5),       'W(1,2) must be a finite weight, not NaN or Inf'
  @() pottsAnneal(with(with(W, 1, 1, 1), 2, 3, NaN), [], L, 1, 5), 'W(2,3) must be a finite weight, not NaN or Inf'
  @() pottsAnneal(with(W, 2, 2, 0.5), [], L, 1, 5),        ['W(2,2)' diagonal]
  @() pottsAnneal(with(with(W, 2, 1, 2), 3, 3, 1), [], L, 1, 5), ['W(3,3)' diagonal]
  @() pottsAnneal(logical(with(W, 1, 1, 1)), [], L, 1, 5), ['W(1,1)' diagonal]
  @() pottsAnneal(with(W, 2, 1, 2), [], L, 1, 5),          'W must be symmetric: W(2,1) is 2 but W(1,2) is 1'
  @() pottsAnneal(with(W, 1, 3, 0.5), [], L, 1, 5),        'W must be symmetric: W(3,1) is 0 but W(1,3) is 0.5'
  @() pottsAnneal(with(W, 3, 1, -3), [], L, 1, 5),         'W must be symmetric: W(3,1) is -3 but W(1,3) is 0'
  @() pottsAnneal(with(with(W, 2, 1, 0.1), 1, 2, 0.1 + eps(0.1)), [], L, 1, 5), 'W must be symmetric: W(2,1) is 0.1 but W(1,2) is 0.10000000000000002'
  @() pottsAnneal(logical(with(W, 1, 3, 1)), [], L, 1, 5), 'W must be symmetric: W(3,1) is 0 but W(1,3) is 1'
  @() pottsAnneal(with(with(W, 3, 2, 4), 1, 3, 5), [], L, 1, 5), 'W must be symmetric: W(3,1) is 0 but W(1,3) is 5'
  @() pottsAnneal(W, [], ones(2, 4), 1, 5),                [not_columns '2 x 4']
  @() pottsAnneal(W, [], ones(3, 2), 1, 5),                [not_columns '3 x 2']
  @() pottsAnneal(W, [], ones(2, 3, 2), 1, 5),             [not_columns 'a 3-dimensional array']
  @() pottsAnneal(W, [], single(L), 1, 5),                 not_doubles
  @() pottsAnneal(W, [], int32(L), 1, 5),                  not_doubles
  @() pottsAnneal(W, [], L > 0, 1, 5),                     not_doubles
  @() pottsAnneal(W, [], L + 1i, 1, 5),                    not_doubles
  @() pottsAnneal(W, [], sparse(L), 1, 5),                 not_doubles
  @() pottsAnneal(W, [], 'abc', 1, 5),                     not_doubles
  @() pottsAnneal(W, [], zeros(0, 3), 1, 5),               'local must hold at least one potential per node: it is 0 x 3'
  @() pottsAnneal(W, [], [1 2 1; 2 1 NaN], 1, 5),          'local(2,3) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(W, [], [1 -0.5 1; 2 -1 1], 1, 5),        'local(1,2) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(W, {1, [1 1], 1}, L, 1, 5),              no_lambda
  @() pottsAnneal(W, zeros(1, 0), L, 1, 5),                no_lambda
  @() pottsAnneal(W, 1, L, 1, 5),                          no_lambda
  @() pottsAnneal(W, [], {[1; 1], [1 2], [1; 1]}, 1, 5),   'each cell {i} in the local cell-array must be a column vector (num_values(i))x1'
  @() pottsAnneal(W, [], {[1; 1], [-1; 2], [1; 1]}, 1, 5), 'local{2}(1) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(W, [], {[1; 1], [1; 1]}, 1, 5),          ['local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in length (num_values(i))' nl]
  % The order: W, local, lambda, then the rest.
  @() pottsAnneal(with(W, 2, 2, 1), 1, ones(2, 4), 1, 5),  ['W(2,2)' diagonal]
  @() pottsAnneal(W, 1, single(ones(2, 4)), 1, 5),         [not_columns '2 x 4']
  @() pottsAnneal(W, 1, [1 NaN 1; 2 1 1], 1, 5),           'local(1,2) must be a potential >= 0, not NaN or negative'
  @() pottsAnneal(W, 1, {[1; 1], [1; 2], [1; 1]}, 1, 5),   no_lambda
  @() pottsAnneal(W, 1, L, [1; 2], 5),                     no_lambda
  @() pottsAnneal(W, [], L, [1; 2], 5),                    ['temp must be a row vector: 1x(schedule length)' nl]
  @() pottsAnneal(W, [], L, 1, 5, 'InitialLabels', [1 3 1]), 'InitialLabels(2) must be a label in 1..2'
  % A full matrix is no W, and a matrix local needs a sparse W.
  @() pottsAnneal(full(W), [], L, 1, 5),                   'adjMat must be 1x(num_nodes) cell array'
  @() pottsAnneal({2, [1 3], 2}, {1, [1 1], 1}, L, 1, 5),  ['local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in length (num_values(i))' nl]
};
for k = 1:rows(errors)
  expectMessage(errors{k, 1}, errors{k, 2}, sprintf('refusal %d', k));
end

% A 0 in W is no edge, where pottsGrid's lists keep an edge of weight 0:
% the lists differ, the results do not.
[adjMat, lambda, edges] = pottsGrid([5 5], 4, @(i, j) double(mod(i, 3) ~= 0));
local = cell2mat(pottsGaussianLocal(rand(5), [0 1], 0.5));
expect(nnz(symmetric(edges, 25)) < sum(cellfun(@numel, adjMat)), 'pottsGrid lists edges of weight 0');
expectEqual(pottsAnneal(symmetric(edges, 25), [], local, [1 0.3], [500 500], 'Seed', 4, 'Display', 'off'), ...
            pottsAnneal(adjMat, lambda, num2cell(local, 1), [1 0.3], [500 500], 'Seed', 4, 'Display', 'off'), ...
            'edges of weight 0: the same labels');

finishTests('test_pottsAnneal_compact');
