function [bad, good, infinite] = malformedModels()
%MALFORMEDMODELS  Models that pottsAnneal rejects, and odd ones that it takes.
%   bad: rows {adjMat, lambda, local, argument, fragments, description};
%   a helper that takes a model must reject each with the identifier
%   helper:argument and a message holding every text of fragments (the
%   helpers give pottsAnneal's own messages).
%   infinite: rows of the same form whose weights are not finite, which
%   pottsAnneal takes and the helpers that make schedules refuse.
%   good: rows {adjMat, lambda, local, reference, description}: the
%   reference is a plain model that pottsAnneal reads the same way.
adj = {2, [1 3], 2};
lam = {0.5, [9 4], 4};
loc = {[0.5; 0.25], [1; 0.5], [0.1; 1]};
with = @(cells, i, value) subsasgn(cells, substruct('{}', {i}), value);
bad = {
  {},                   lam, loc, 'adjMat', {'adjMat must be 1x(num_nodes) cell array'},  'adjMat {}'
  cell(3, 0),           lam, loc, 'adjMat', {'adjMat must be 1x(num_nodes) cell array'},          'adjMat cell(3, 0)'
  adj.',                lam, loc, 'adjMat', {'adjMat must be 1x(num_nodes) cell array'},          'adjMat a column of cells'
  reshape([adj adj], 1, 3, 2), lam, loc, 'adjMat', {'adjMat must be 1x(num_nodes) cell array'},          'adjMat 1 x 3 x 2'
  [2 1 2],              lam, loc, 'adjMat', {'adjMat must be 1x(num_nodes) cell array'},         'adjMat numeric'
  with(adj, 2, [1; 3]), lam, loc, 'adjMat', {'in adjMat must be a row vector'},         'a neighbour column'
  with(adj, 2, zeros(1, 2, 2)), lam, loc, 'adjMat', {'in adjMat must be a row vector'}, 'an N-d neighbour list'
  with(adj, 1, sparse(2)), lam, loc, 'adjMat', {'adjMat{1}', 'real, full numeric'},   'a sparse neighbour list'
  with(adj, 1, 2 + 1i), lam, loc, 'adjMat', {'adjMat{1}', 'real, full numeric'},     'a complex neighbour'
  with(adj, 1, true),   lam, loc, 'adjMat', {'adjMat{1}', 'real, full numeric'},     'a logical neighbour'
  with(adj, 1, 'b'),    lam, loc, 'adjMat', {'adjMat{1}', 'real, full numeric'},        'a neighbour as text'
  with(adj, 1, {2}),    lam, loc, 'adjMat', {'adjMat{1}', 'real, full numeric'},  'a neighbour in a cell'
  with(adj, 1, NaN),    lam, loc, 'adjMat', {'adjMat{1}(1)', 'node number in 1..3'},      'a NaN neighbour'
  with(adj, 1, Inf),    lam, loc, 'adjMat', {'adjMat{1}(1)', 'node number in 1..3'},      'an infinite neighbour'
  with(adj, 3, 4),      lam, loc, 'adjMat', {'adjMat{3}(1)', '1..3'}, 'neighbour 4 of 3'
  with(adj, 2, [1 0.5]), lam, loc, 'adjMat', {'adjMat{2}(2)', '1..3'},     'neighbour 0.5, 0 once truncated'
  with(adj, 1, int8(-1)), lam, loc, 'adjMat', {'adjMat{1}(1)', '1..3'},     'an int8 neighbour -1'
  adj, lam, [loc; loc],                 'local', {'local must be a cell array in size 1x(num_nodes)'}, 'local 2 x 3'
  adj, lam, loc(1:2),                   'local', {'local must be a cell array in size 1x(num_nodes)'}, 'local one cell short'
  adj, lam, [loc{:}],                   'local', {'local must be a cell array in size 1x(num_nodes)'},      'local a matrix'
  adj, lam, with(loc, 2, [1 0.5]),      'local', {'in the local cell-array must be a column vector'},   'potentials as a row'
  adj, lam, with(loc, 2, zeros(0, 1)),  'local', {'local{2} must hold at least one potential'},    'no potentials'
  adj, lam, with(loc, 2, sparse([1; 0.5])), 'local', {'local{2}', 'real, full numeric'}, 'sparse potentials'
  adj, lam, with(loc, 2, [1; 0.5i]),    'local', {'local{2}', 'real, full numeric'},  'complex potentials'
  adj, lam, with(loc, 2, [true; false]), 'local', {'local{2}', 'real, full numeric'}, 'logical potentials'
  adj, lam, with(loc, 2, [1; -0.5]),    'local', {'local{2}(2)', '>= 0'}, 'a negative potential'
  adj, lam, with(loc, 3, [NaN; 1]),     'local', {'local{3}(1)', 'NaN'},   'a NaN potential'
  adj, lam, with(loc, 1, int8([1; -2])), 'local', {'local{1}(2)', '>= 0'},   'a negative int8 potential'
  adj, with(lam, 2, 9),                 loc, 'lambda', {'in lambda must be a row vector: 1x(num_neighbours(i))'}, 'a weight too few'
  adj, with(lam, 2, [9; 4]),            loc, 'lambda', {'in lambda must be a row vector: 1x(num_neighbours(i))'}, 'weights as a column'
  adj, with(lam, 2, sparse([9 4])),     loc, 'lambda', {'lambda{2}', 'real, full numeric'}, 'sparse weights'
  adj, with(lam, 2, [9 4i]),            loc, 'lambda', {'lambda{2}', 'real, full numeric'}, 'complex weights'
  adj, with(lam, 2, [true false]),      loc, 'lambda', {'lambda{2}', 'real, full numeric'}, 'logical weights'
  adj, with(lam, 2, [9 NaN]),           loc, 'lambda', {'lambda{2}(2)', 'NaN'}, 'a NaN weight'
  {zeros(1, 0)}, {[]},                  {[0.2; 0.8]}, 'lambda', {'in lambda must be a row vector'}, '[] for a node without neighbours'
  cell(1, 0), cell(1, 0), {},           'local', {'local must be a cell array in size 1x(num_nodes)'}, 'no nodes, local {}'
};
infinite = {
  adj, with(lam, 3, -Inf),              loc, 'lambda', {'lambda{3}(1) is -Inf', 'finite'}, 'a weight -Inf'
  adj, with(lam, 1, Inf),               loc, 'lambda', {'lambda{1}(1) is Inf', 'finite'}, 'an infinite weight'
};
ints = cellfun(@int32, adj, 'UniformOutput', false);
good = {
  adj, 5, loc,                          {adj, [], loc},                  'lambda = 5: every weight 1'
  adj, lam(1:2), loc,                   {adj, [], loc},                  'lambda one cell short: every weight 1'
  adj, lam.', loc,                      {adj, [], loc},                  'lambda a column of cells: every weight 1'
  adj, {}, loc,                         {adj, [], loc},                  'lambda {}: every weight 1'
  ints, lam, loc,                       {adj, lam, loc},                 'int32 neighbour lists'
  adj, cellfun(@single, lam, 'UniformOutput', false), loc, {adj, cellfun(@(w) double(single(w)), lam, 'UniformOutput', false), loc}, 'single weights'
  adj, lam, cellfun(@uint8, {[2; 1], [1; 3], [3; 3]}, 'UniformOutput', false), {adj, lam, {[2; 1], [1; 3], [3; 3]}}, 'uint8 potentials'
  with(adj, 2, [1.9 3.2]), lam, loc,    {adj, lam, loc},                 'neighbours truncated toward zero'
  {false(1, 0), zeros(1, 0)}, {zeros(1, 0), char(zeros(1, 0))}, {[0.2; 0.8], [1; 0.5]}, {{zeros(1, 0), zeros(1, 0)}, {zeros(1, 0), zeros(1, 0)}, {[0.2; 0.8], [1; 0.5]}}, 'empty rows of other classes'
  {sparse(1, 0)}, {zeros(1, 0, 'int8')}, {[0.2; 0.8]}, {{zeros(1, 0)}, {zeros(1, 0)}, {[0.2; 0.8]}}, 'an empty sparse row'
  {zeros(1, 0)}, {zeros(1, 0)}, {[0.2; 0.8]}, {{zeros(1, 0)}, {zeros(1, 0)}, {[0.2; 0.8]}}, 'one node'
  cell(1, 0), cell(1, 0), cell(1, 0),   {cell(1, 0), [], cell(1, 0)},    'no nodes'
};
end
