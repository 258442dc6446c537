% pottsGraph against an edge-by-edge loop that follows the definition of the
% lists directly, in both forms (weight matrix, edge list), its sparse form
% against the lists, and its errors.
1;

function [adjMat, lambda] = graphByLoop(edges, numNodes)
% Append both ends of every edge, then sort each node's list.
adjMat = repmat({zeros(1, 0)}, 1, numNodes);
lambda = repmat({zeros(1, 0)}, 1, numNodes);
for e = 1:size(edges, 1)
  i = edges(e, 1);
  j = edges(e, 2);
  adjMat{i}(end + 1) = j;
  lambda{i}(end + 1) = edges(e, 3);
  adjMat{j}(end + 1) = i;
  lambda{j}(end + 1) = edges(e, 3);
end
for i = 1:numNodes
  [adjMat{i}, order] = sort(adjMat{i});
  lambda{i} = lambda{i}(order);
end
end

function edges = randomEdges(numNodes, numEdges)
% numEdges distinct pairs in random order and direction, weights of both signs.
pairs = nchoosek(1:numNodes, 2);
pairs = pairs(randperm(size(pairs, 1), numEdges), :);
flip = rand(numEdges, 1) < 0.5;
pairs(flip, :) = pairs(flip, [2 1]);
edges = [pairs, round(800 * rand(numEdges, 1) - 300) / 100];
end

function checkRows(adjMat, lambda, numNodes, name)
expect(iscell(adjMat) && isequal(size(adjMat), [1 numNodes]) && ...
       iscell(lambda) && isequal(size(lambda), [1 numNodes]), ...
       '%s: adjMat and lambda must be 1 x %d cell arrays', name, numNodes);
rows = @(c) all(cellfun(@(a) isa(a, 'double') && ndims(a) == 2 && size(a, 1) == 1, c));
expect(rows(adjMat) && rows(lambda), '%s: every cell must be a 1 x m double row', name);
end

% Both forms against the loop, on random graphs with isolated nodes.
rand('seed', 7);
for trial = 1:12
  numNodes = 2 + floor(rand * 25);
  numEdges = floor(rand * nchoosek(numNodes, 2) * 0.6);
  edges = randomEdges(numNodes, numEdges);
  name = sprintf('random graph %d (%d nodes, %d edges)', trial, numNodes, numEdges);
  [expectAdj, expectLambda] = graphByLoop(edges, numNodes);

  [adjMat, lambda] = pottsGraph(edges, numNodes);
  checkRows(adjMat, lambda, numNodes, [name ', edge form']);
  expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), ...
         '%s: edge form differs from the loop', name);
  % The row order and the direction of the edges do not matter.
  shuffled = edges(randperm(numEdges), :);
  shuffled(:, 1:2) = shuffled(:, [2 1]);
  [adjMat, lambda] = pottsGraph(shuffled, numNodes);
  expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), ...
         '%s: reordered or reversed edges change the lists', name);

  % W keeps the nonzero weights only: a zero entry is no edge.
  nonzero = edges(edges(:, 3) ~= 0, :);
  [expectAdj, expectLambda] = graphByLoop(nonzero, numNodes);
  W = zeros(numNodes);
  W(sub2ind(size(W), nonzero(:, 1), nonzero(:, 2))) = nonzero(:, 3);
  W = W + W.';
  [adjMat, lambda] = pottsGraph(W);
  checkRows(adjMat, lambda, numNodes, [name ', full W']);
  expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), ...
         '%s: full W differs from the loop', name);
  [adjMat, lambda] = pottsGraph(sparse(W));
  checkRows(adjMat, lambda, numNodes, [name ', sparse W']);
  expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), ...
         '%s: sparse W differs from the loop', name);

  % The sparse form is that W, from the edges in any order and direction
  % (their zero weights left out), and from any W.
  [fromEdges, noLambda] = pottsGraph(shuffled, numNodes, 'Form', 'sparse');
  expect(issparse(fromEdges) && isequal(fromEdges, sparse(W)) && ...
         isa(noLambda, 'double') && isequal(size(noLambda), [0 0]), ...
         '%s: the sparse form of the edges is not their W and lambda []', name);
  forms = {W, sparse(W), int16(round(100 * W)), W ~= 0};
  for f = 1:numel(forms)
    expect(isequal(pottsGraph(forms{f}, 'Form', 'sparse'), sparse(double(forms{f}))), ...
           '%s: the sparse form of W (%s) is not W', name, class(forms{f}));
  end
end

% The edge form keeps an edge of weight 0; W has no way to say it.
[adjMat, lambda] = pottsGraph([1 2 0; 2 3 1.5], 3);
expect(isequal(adjMat, {2, [1 3], 2}) && isequal(lambda, {0, [0 1.5], 1.5}), ...
       'an edge of weight 0 must stay in the lists');

% Isolated nodes get 1 x 0 double rows, in both forms.
[adjMat, lambda] = pottsGraph([2 4 1], 5);
[adjW, lambdaW] = pottsGraph(sparse([2 4], [4 2], [1 1], 5, 5));
for isolated = [1 3 5]
  expect(isequal(size(adjMat{isolated}), [1 0]) && isequal(size(lambda{isolated}), [1 0]) && ...
         isequal(size(adjW{isolated}), [1 0]) && isequal(size(lambdaW{isolated}), [1 0]), ...
         'node %d without neighbours must get 1 x 0 rows', isolated);
end
checkRows(adjW, lambdaW, 5, 'isolated nodes, sparse W');
% W is compared with its transpose a block of columns at a time: the first
% asymmetric entry in column order is found beyond the first block too.
numNodes = 300001;
ring = sparse([1:numNodes - 1, numNodes], [2:numNodes, 1], 1, numNodes, numNodes);
ring = ring + ring.';
lopsided = ring;
lopsided(299990, 299999) = 4;
inBoth = lopsided;
inBoth(300000, 3) = 2;
expectErrors({
  @() pottsGraph(lopsided), 'pottsGraph:asymmetric', 'an asymmetric entry in the second block', ...
  {'W must be symmetric: W(299999,299990) is 0 but W(299990,299999) is 4.'}
  @() pottsGraph(inBoth),   'pottsGraph:asymmetric', 'asymmetric entries in both blocks', ...
  {'W must be symmetric: W(300000,3) is 2 but W(3,300000) is 0.'}
});
clear ring lopsided inBoth
% Finite weights whose column sums overflow are weights like any other.
huge = [0 1e308 1e308; 1e308 0 0; 1e308 0 0];
[adjMat, lambda] = pottsGraph(huge);
expect(isequal(adjMat, {[2 3], 1, 1}) && isequal(lambda, {[1e308 1e308], 1e308, 1e308}), ...
       'weights of 1e308 whose sum overflows must be taken');
% No edges at all, and no nodes.
[adjMat, lambda] = pottsGraph([], 3);
expect(isequal(adjMat, repmat({zeros(1, 0)}, 1, 3)) && isequal(lambda, adjMat), ...
       'an empty edge list must give three 1 x 0 rows');
[adjMat, lambda] = pottsGraph(zeros(0, 3), 0);
expect(isequal(size(adjMat), [1 0]) && isequal(size(lambda), [1 0]), ...
       'no nodes must give 1 x 0 cell arrays');
[adjMat, lambda] = pottsGraph(sparse(4, 4));
expect(isequal(adjMat, repmat({zeros(1, 0)}, 1, 4)), 'an all-zero W must give 1 x 0 rows');
adjMat = pottsGraph([]);
expect(isequal(size(adjMat), [1 0]), 'a 0 x 0 W must give a 1 x 0 cell array');

% Classes: integer and logical W, integer edge lists; the lists are double.
W = [0 3 0; 3 0 -2; 0 -2 0];
[expectAdj, expectLambda] = pottsGraph(W);
[adjMat, lambda] = pottsGraph(int8(W));
expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), 'an int8 W differs from double');
checkRows(adjMat, lambda, 3, 'int8 W');
[adjMat, lambda] = pottsGraph(W ~= 0);
expect(isequal(adjMat, expectAdj) && isequal(lambda, {1, [1 1], 1}), ...
       'a logical W must give weight 1 on every edge');
[adjMat, lambda] = pottsGraph(int32([3 2 -2; 1 2 3]), uint8(3));
expect(isequal(adjMat, expectAdj) && isequal(lambda, expectLambda), ...
       'an int32 edge list differs from the matrix form');

% The third output of pottsGrid goes back to the grid's own lists.
distinct = @(i, j) i + j / 1000;
[gridAdj, gridLambda, gridEdges] = pottsGrid([4 6], 8, distinct);
[adjMat, lambda] = pottsGraph(gridEdges, 24);
expect(isequal(adjMat, gridAdj) && isequal(lambda, gridLambda), ...
       'pottsGrid''s edge list does not give back its lists');

% Messages name the offending entries.
try
  pottsGraph([1 2 1; 3 1 1; 2 1 1], 3);
  expect(false, 'a duplicate edge gave no error');
catch err
  expect(strcmp(err.message, ...
                'edges 1 and 3 both join nodes 1 and 2: list each edge once, in either direction.'), ...
         'duplicate message: %s', err.message);
end
try
  pottsGraph(sparse([1 2], [2 1], [1 2], 2, 2));
  expect(false, 'an asymmetric W gave no error');
catch err
  expect(~isempty(strfind(err.message, 'W(2,1) is 2 but W(1,2) is 1')), ...
         'asymmetric message: %s', err.message);
end

W = [0 1; 1 0];
ok = [1 2 1; 2 3 1];
badCalls = {
  @() pottsGraph(),                              'pottsGraph:nargin',     'no argument'
  @() pottsGraph(zeros(2, 3)),                   'pottsGraph:W',          'W not square'
  @() pottsGraph(zeros(2, 2, 2)),                'pottsGraph:W',          'W three-dimensional'
  @() pottsGraph('ab'),                          'pottsGraph:W',          'W text'
  @() pottsGraph({0 1; 1 0}),                    'pottsGraph:W',          'W a cell array'
  @() pottsGraph(W * 1i),                        'pottsGraph:W',          'W complex'
  @() pottsGraph([0 1; 2 0]),                    'pottsGraph:asymmetric', 'W asymmetric, full'
  @() pottsGraph(sparse([0 1 0; 0 0 0; 0 0 0])), 'pottsGraph:asymmetric', 'W asymmetric, sparse'
  @() pottsGraph([1 1; 1 0]),                    'pottsGraph:selfLoop',   'W nonzero diagonal'
  @() pottsGraph(sparse([0 1; 1 -2])),           'pottsGraph:selfLoop',   'W nonzero diagonal, sparse'
  @() pottsGraph([0 Inf; Inf 0]),                'pottsGraph:weight',     'W infinite'
  @() pottsGraph(sparse([0 NaN; NaN 0])),        'pottsGraph:weight',     'W NaN, sparse'
  @() pottsGraph(ok, -1),                        'pottsGraph:numNodes',   'N negative'
  @() pottsGraph(ok, 3.5),                       'pottsGraph:numNodes',   'N fractional'
  @() pottsGraph(ok, [3 3]),                     'pottsGraph:numNodes',   'N a vector'
  @() pottsGraph(ok, NaN),                       'pottsGraph:numNodes',   'N NaN'
  @() pottsGraph(ok, '3'),                       'pottsGraph:numNodes',   'N text'
  @() pottsGraph(ok(:, 1:2), 3),                 'pottsGraph:edges',      'edges without weights'
  @() pottsGraph({1, 2, 1}, 3),                  'pottsGraph:edges',      'edges a cell array'
  @() pottsGraph([1 2 1i], 3),                   'pottsGraph:edges',      'edges complex'
  @() pottsGraph([0 2 1], 3),                    'pottsGraph:node',       'node 0'
  @() pottsGraph([1 4 1], 3),                    'pottsGraph:node',       'node N + 1'
  @() pottsGraph([1.5 2 1], 3),                  'pottsGraph:node',       'node 1.5'
  @() pottsGraph([NaN 2 1], 3),                  'pottsGraph:node',       'node NaN'
  @() pottsGraph([1 2 1], 0),                    'pottsGraph:node',       'an edge in a graph of no nodes'
  @() pottsGraph([1 2 Inf], 3),                  'pottsGraph:weight',     'weight Inf'
  @() pottsGraph([1 2 1; 2 3 NaN], 3),           'pottsGraph:weight',     'weight NaN'
  @() pottsGraph([1 2 1; 2 2 1], 3),             'pottsGraph:selfLoop',   'self loop'
  @() pottsGraph([1 2 1; 1 2 1], 3),             'pottsGraph:duplicate',  'an edge twice'
  @() pottsGraph([1 2 1; 2 1 1], 3),             'pottsGraph:duplicate',  'an edge in both directions'
  @() pottsGraph([1 2 1; 2 3 1; 2 1 5], 3),      'pottsGraph:duplicate',  'both directions, other weight'
};
for c = 1:size(badCalls, 1)
  expectError(badCalls{c, 1}, badCalls{c, 2}, badCalls{c, 3});
end

% Malformed calls and their neighbours.
ring = [1 2 2; 2 3 2; 3 1 2];
ringW = sparse(ring(:, 1), ring(:, 2), ring(:, 3), 3, 3);
ringW = ringW + ringW.';
badCalls = {
  @() pottsGraph(ring, 3, 1),                     'pottsGraph:nargin',   'three arguments',   {'one argument'}
  @() outputsOf(@pottsGraph, 3, ringW),           'pottsGraph:nargout',  'three outputs',     {'at most 2'}
  @() pottsGraph({1, 2}),                         'pottsGraph:W',        'W a cell array',    {'W', 'cell array'}
  @() pottsGraph(ringW * 1i),                     'pottsGraph:W',        'complex W',         {'W', 'complex'}
  @() pottsGraph('abc'),                          'pottsGraph:W',        'text W',            {'W', 'text'}
  @() pottsGraph(zeros(2, 2, 2)),                 'pottsGraph:W',        '3-D W',             {'W', '2 x 2 x 2'}
  @() pottsGraph(zeros(2, 3)),                    'pottsGraph:W',        '2 x 3 W',           {'square', '2 x 3'}
  @() pottsGraph(ringW * Inf),                    'pottsGraph:weight',   'infinite W',        {'W(2,1) is Inf', 'finite'}
  @() pottsGraph(ring, NaN),                      'pottsGraph:numNodes', 'NaN nodes',         {'N'}
  @() pottsGraph(ring, [3 3]),                    'pottsGraph:numNodes', 'two node counts',   {'N', 'one integer'}
  @() pottsGraph(ring, true),                     'pottsGraph:numNodes', 'logical N',         {'N', 'logical'}
  @() pottsGraph(ring, 3 + 1i),                   'pottsGraph:numNodes', 'complex N',         {'N', 'complex'}
  @() pottsGraph(zeros(0, 3), 2^31),              'pottsGraph:numNodes', '2^31 nodes',        {'2^31 - 1'}
  @() pottsGraph(ring * 1i, 3),                   'pottsGraph:edges',    'complex edges',     {'edges', 'complex'}
  @() pottsGraph(ring > 1, 3),                    'pottsGraph:edges',    'logical edges',     {'edges', 'logical'}
  @() pottsGraph({1, 2, 3}, 3),                   'pottsGraph:edges',    'edges a cell',      {'edges', 'cell array'}
  @() pottsGraph(ring(:, 1:2), 3),                'pottsGraph:edges',    'edges without weights', {'E x 3', '3 x 2'}
  @() pottsGraph(cat(3, ring, ring), 3),          'pottsGraph:edges',    '3-D edges',         {'E x 3'}
  @() pottsGraph([1 2 NaN], 3),                   'pottsGraph:weight',   'NaN edge weight',   {'edges(1,3) is NaN'}
  @() pottsGraph([1 2 -Inf], 3),                  'pottsGraph:weight',   '-Inf edge weight',  {'edges(1,3) is -Inf'}
  @() pottsGraph([1 NaN 1], 3),                   'pottsGraph:node',     'NaN node',          {'edges(1,2) is NaN'}
  @() pottsGraph([1 Inf 1], 3),                   'pottsGraph:node',     'infinite node',     {'edges(1,2) is Inf'}
  @() pottsGraph(sparse([0 1 Inf; 1 0 1; 0 1 0])), 'pottsGraph:weight', 'Inf in the third column', {'W(1,3) is Inf'}
  @() pottsGraph([0 1 0; 1 0 2; 0 2 5]),           'pottsGraph:selfLoop', 'the third diagonal entry', {'W(3,3) is not zero'}
  @() pottsGraph([1 2 1; 1 2 1], 3, 'Form', 'sparse'), 'pottsGraph:duplicate', 'sparse, an edge twice', {'edges 1 and 2'}
  @() pottsGraph([1 4 1], 3, 'Form', 'sparse'),    'pottsGraph:node',     'sparse, node N + 1', {'edges(1,2) is 4'}
  @() pottsGraph([0 1; 2 0], 'Form', 'sparse'),    'pottsGraph:asymmetric', 'sparse, W asymmetric', {'W(2,1) is 2'}
  @() pottsGraph(ring, 3, 1, 'Form', 'sparse'),    'pottsGraph:nargin',   'three arguments, then Form', {'one argument'}
  @() outputsOf(@pottsGraph, 3, ring, 3, 'Form', 'sparse'), 'pottsGraph:nargout', 'sparse, three outputs', {'at most 2'}
};
expectErrors(badCalls);
sameCalls = {
  @() pottsGraph(sparse(ring), 3),                 @() pottsGraph(ring, 3),       'sparse edge list'
  @() pottsGraph(int8(ring), int8(3)),             @() pottsGraph(ring, 3),       'integer edge list and N'
  @() pottsGraph(single(full(ringW))),             @() pottsGraph(ringW),         'single W'
  @() pottsGraph(zeros(1, 0), 1),                  @() {zeros(1, 0)},             'one node, no edges'
  @() pottsGraph(sparse(1, 1)),                    @() {zeros(1, 0)},             'one node from W'
  @() pottsGraph([], 0),                           @() cell(1, 0),                'no nodes'
  @() pottsGraph(zeros(0, 0)),                     @() cell(1, 0),                'no nodes from W'
  @() pottsGraph([1 2 0; 2 3 1.5], 3, 'Form', 'sparse'), @() sparse([1 2 3 2], [2 1 2 3], [0 0 1.5 1.5], 3, 3), 'sparse, a weight 0 left out'
  @() pottsGraph([], 3, 'Form', 'sparse'),         @() sparse(3, 3),              'sparse, no edges'
  @() pottsGraph([], 0, 'Form', 'sparse'),         @() sparse(0, 0),              'sparse, no nodes'
  @() pottsGraph(int8(ring), int8(3), 'Form', 'sparse'), @() ringW,               'sparse, integer edge list'
};
expectSame(sameCalls);
checkFormOption('pottsGraph', @(varargin) pottsGraph(ring, 3, varargin{:}), {'cell', 'sparse'});
checkFormOption('pottsGraph', @(varargin) pottsGraph(ringW, varargin{:}), {'cell', 'sparse'});

finishTests('pottsGraph');
