% pottsGrid against a node-by-node loop that follows the definition of the
% neighbourhoods directly, on small grids of every supported shape, and its
% sparse form against its cell form.
1;

function edges = edgesOf(varargin)
% The third output of pottsGrid, which holds the lists and the weights.
[~, ~, edges] = pottsGrid(varargin{:});
end

function W = matrixOfEdges(edges, numNodes)
% The symmetric weight matrix of an edge list [i j w], i < j.
W = sparse(edges(:, 1), edges(:, 2), edges(:, 3), numNodes, numNodes);
W = W + W.';
end

function [adjMat, lambda] = gridByLoop(sz, connectivity, weightOf)
% Each node's neighbours by visiting every cell of its 3 x 3 (x 3) block.
maxChanged = struct('c4', 1, 'c8', 2, 'c6', 1, 'c18', 2, 'c26', 3);
reach = maxChanged.(sprintf('c%d', connectivity));
numNodes = prod(sz);
adjMat = cell(1, numNodes);
lambda = cell(1, numNodes);
if numel(sz) == 2
  sz3 = [sz 1];
else
  sz3 = sz;
end
for i = 1:numNodes
  [r, c, p] = ind2sub(sz3, i);
  list = zeros(1, 0);
  for dp = -1:1
    for dc = -1:1
      for dr = -1:1
        changed = (dr ~= 0) + (dc ~= 0) + (dp ~= 0);
        if changed == 0 || changed > reach || (numel(sz) == 2 && dp ~= 0)
          continue;
        end
        q = [r + dr, c + dc, p + dp];
        if all(q >= 1) && all(q <= sz3)
          list(end + 1) = sub2ind(sz3, q(1), q(2), q(3));
        end
      end
    end
  end
  list = sort(list);
  adjMat{i} = list;
  lambda{i} = arrayfun(@(j) weightOf(min(i, j), max(i, j)), list);
end
end

sizes = {[1 1], [1 6], [6 1], [2 2], [3 4], [4 3], [2 3 4], [3 3 3], [1 1 4], [4 1 2]};
% A weight that differs for every edge, so that a weight copied to the wrong
% entry shows.
distinct = @(i, j) i + j / 1000;
for s = 1:numel(sizes)
  sz = sizes{s};
  if numel(sz) == 2
    connectivities = [4 8];
  else
    connectivities = [6 18 26];
  end
  for connectivity = connectivities
    name = sprintf('%s grid, %d-connected', mat2str(sz), connectivity);
    [expectAdj, expectLambda] = gridByLoop(sz, connectivity, distinct);
    [adjMat, lambda, edges] = pottsGrid(sz, connectivity, distinct);
    expect(isequal(size(adjMat), [1 prod(sz)]) && isequal(size(lambda), [1 prod(sz)]), ...
           '%s: adjMat and lambda must be 1 x num_nodes', name);
    expect(all(cellfun(@(a) isa(a, 'double') && size(a, 1) == 1 && ndims(a) == 2, adjMat)), ...
           '%s: every neighbour list must be a 1 x m double row', name);
    expect(isequal(adjMat, expectAdj), '%s: neighbour lists differ from the loop version', name);
    expect(isequal(lambda, expectLambda), '%s: weights differ from the loop version', name);
    % The undirected edges are the entries i -> j with i < j.
    expectEdges = zeros(0, 3);
    for i = 1:prod(sz)
      upper = expectAdj{i} > i;
      expectEdges = [expectEdges; repmat(i, nnz(upper), 1), expectAdj{i}(upper).', ...
                     expectLambda{i}(upper).'];
    end
    expect(isequal(edges, expectEdges), '%s: edge list differs', name);

    [uniformAdj, uniformLambda] = pottsGrid(sz, connectivity, 2.5);
    expect(isequal(uniformAdj, expectAdj), '%s: uniform weights change the lists', name);
    expect(all(cellfun(@(w) all(w == 2.5), uniformLambda)), '%s: uniform weight not 2.5', name);

    % The sparse form: the same edges, W holding their weights at both ends,
    % which pottsGraph turns back into the cell form's lists.
    [W, noLambda, sparseEdges] = pottsGrid(sz, connectivity, distinct, 'Form', 'sparse');
    expect(issparse(W) && isa(W, 'double') && isequal(size(W), [1 1] * prod(sz)) && ...
           isa(noLambda, 'double') && isequal(size(noLambda), [0 0]), ...
           '%s, sparse: W must be a sparse N x N double matrix and lambda []', name);
    expect(isequal(sparseEdges, edges), '%s, sparse: the edge list differs from the cell form''s', name);
    expect(isequal(W, matrixOfEdges(edges, prod(sz))), '%s, sparse: W differs from its edges', name);
    [adjOfW, lambdaOfW] = pottsGraph(W);
    expect(isequal(adjOfW, adjMat) && isequal(lambdaOfW, lambda), ...
           '%s, sparse: pottsGraph(W) differs from the cell form', name);
  end
end

% Weights of 0 (uniform, or some of a function's): the cell form and the
% edge list keep their edges, a sparse W has none there.
zeroWeights = {0, @(i, j) mod(i + 2 * j, 3) - 1, @(i, j) zeros(size(i))};
zeroSizes = {[3 4], [1 5], [2 3 4]};
for s = 1:numel(zeroSizes)
  sz = zeroSizes{s};
  connectivity = 2 * numel(sz);
  for w = 1:numel(zeroWeights)
    name = sprintf('%s grid, zero weights %d', mat2str(sz), w);
    [~, ~, edges] = pottsGrid(sz, connectivity, zeroWeights{w});
    [W, ~, sparseEdges] = pottsGrid(sz, connectivity, zeroWeights{w}, 'Form', 'sparse');
    expect(isequal(sparseEdges, edges), '%s: the edge lists of the two forms differ', name);
    expect(isequal(W, matrixOfEdges(edges, prod(sz))) && nnz(W) == 2 * nnz(edges(:, 3)), ...
           '%s: W must hold the nonzero weights only', name);
  end
end
% A weight function is called alike in both forms: once per offset, with
% the same edges in the same order (random weights come out the same).
for connectivity = [6 18 26]
  rand('seed', 4);
  [~, ~, edges] = pottsGrid([3 4 5], connectivity, @(i, j) rand(size(i)) - 0.5);
  rand('seed', 4);
  [~, ~, sparseEdges] = pottsGrid([3 4 5], connectivity, @(i, j) rand(size(i)) - 0.5, 'Form', 'sparse');
  expect(isequal(edges, sparseEdges), '%d-connected volume: the weight function was called otherwise', ...
         connectivity);
end

% Defaults: 4 neighbours in 2-D, 6 in 3-D, weight 1.
[adjMat, lambda] = pottsGrid([3 4]);
expect(isequal(adjMat, gridByLoop([3 4], 4, @(i, j) 1)), 'default 2-D connectivity is not 4');
expect(all(cellfun(@(w) all(w == 1), lambda)), 'default weight is not 1');
adjMat = pottsGrid([3 3 2]);
expect(isequal(adjMat, gridByLoop([3 3 2], 6, @(i, j) 1)), 'default 3-D connectivity is not 6');

% Column-major numbering: node sub2ind(sz, r, c) is pixel (r, c).
adjMat = pottsGrid([3 4], 4);
expect(isequal(adjMat{sub2ind([3 4], 2, 2)}, ...
               sort([sub2ind([3 4], 1, 2), sub2ind([3 4], 3, 2), ...
                     sub2ind([3 4], 2, 1), sub2ind([3 4], 2, 3)])), ...
       'pixel (2, 2) of a 3 x 4 image does not neighbour (1,2), (3,2), (2,1), (2,3)');

% A weight function sees each edge once, as (lower, upper) node numbers.
img = reshape(1:12, 3, 4);
[~, lambda, edges] = pottsGrid(size(img), 8, @(i, j) abs(img(i) - img(j)));
expect(all(edges(:, 1) < edges(:, 2)), 'edges must be listed with i < j');
expect(isequal(edges(:, 3), abs(img(edges(:, 1)) - img(edges(:, 2)))), ...
       'weight function applied to the wrong pairs');
% 3 * 3 across, 4 * 2 down, 2 * 2 * 3 diagonal.
expect(size(edges, 1) == 29, 'a 3 x 4 8-connected grid has 29 edges, not %d', size(edges, 1));

% Empty grids.
[adjMat, lambda, edges] = pottsGrid([0 5]);
expect(isequal(size(adjMat), [1 0]) && isequal(size(lambda), [1 0]) && isequal(size(edges), [0 3]), ...
       'a 0 x 5 grid must give 1 x 0 cell arrays and no edges');
adjMat = pottsGrid([1 1]);
expect(isequal(size(adjMat{1}), [1 0]), 'a single pixel must have a 1 x 0 neighbour list');

% A million pixels in one call, lists of the right lengths.
[adjMat, lambda] = pottsGrid([1000 1000], 4, 0.5);
counts = cellfun('size', adjMat, 2);
expect(numel(adjMat) == 1e6 && sum(counts) == 2 * (999 * 1000 + 1000 * 999), ...
       'a 1000 x 1000 grid has the wrong number of entries');
expect(isequal(cellfun('size', lambda, 2), counts), 'a 1000 x 1000 grid: lambda rows differ in length');
W = pottsGrid([1000 1000], 4, 0.5, 'Form', 'sparse');
expect(nnz(W) == sum(counts) && isequal(full(sum(W ~= 0, 1)), counts) && all(nonzeros(W) == 0.5), ...
       'a 1000 x 1000 grid, sparse: W has the wrong entries');
expect(W(2, 1) == 0.5 && W(1001, 1) == 0.5 && W(1001, 1000) == 0 && W(1000, 1001) == 0, ...
       'a 1000 x 1000 grid, sparse: the wrong neighbours');

% Bad arguments.
badCalls = {
  @() pottsGrid(),                         'pottsGrid:nargin',       'no argument'
  @() pottsGrid([3 4 5 6]),                'pottsGrid:size',         'four dimensions'
  @() pottsGrid(5),                        'pottsGrid:size',         'one dimension'
  @() pottsGrid([3 -4]),                   'pottsGrid:size',         'negative size'
  @() pottsGrid([3 4.5]),                  'pottsGrid:size',         'fractional size'
  @() pottsGrid({3, 4}),                   'pottsGrid:size',         'cell size'
  @() pottsGrid([3 4], 6),                 'pottsGrid:connectivity', '6 in 2-D'
  @() pottsGrid([3 4 5], 8),               'pottsGrid:connectivity', '8 in 3-D'
  @() pottsGrid([3 4], [4 8]),             'pottsGrid:connectivity', 'two connectivities'
  @() pottsGrid([3 4], 4, [1 2]),          'pottsGrid:weight',       'weight vector'
  @() pottsGrid([3 4], 4, 'a'),            'pottsGrid:weight',       'weight text'
  @() pottsGrid([3 4], 4, @(i, j) 1),      'pottsGrid:weight',       'weight function returning one value'
  @() pottsGrid([3 4], 4, @(i, j) i + 1i), 'pottsGrid:weight',       'complex weights'
};
for c = 1:size(badCalls, 1)
  expectError(badCalls{c, 1}, badCalls{c, 2}, badCalls{c, 3});
end

% Malformed calls: each ends with a pottsGrid error that names the argument
% and the cause, never with one of Octave's own.
nanAt = @(i, j) 1 ./ (i ~= 5);           % Inf on the edges from node 5
badCalls = {
  @() pottsGrid([3 4], 4, NaN),                    'pottsGrid:weight', 'NaN weight',              {'weight is NaN', 'finite'}
  @() pottsGrid([3 4], 4, Inf),                    'pottsGrid:weight', 'infinite weight',         {'weight is Inf', 'finite'}
  @() pottsGrid([3 4], 4, @(i, j) NaN(size(i))),   'pottsGrid:weight', 'weight function NaN',     {'edge (1, 2)', 'NaN', 'finite'}
  @() pottsGrid([3 4], 4, nanAt),                  'pottsGrid:weight', 'weight function Inf',     {'edge (5, ', 'Inf'}
  @() pottsGrid([3 4], 4, @(i, j) i > j),          'pottsGrid:weight', 'weight function logical', {'weight function', 'logical'}
  @() pottsGrid([3 4], 4, @(i, j) {i}),            'pottsGrid:weight', 'weight function cell',    {'weight function', 'cell array'}
  @() pottsGrid([3 4], 4, @(i, j) [i; j]),         'pottsGrid:weight', 'weight function too many', {'asked', 'returned'}
  @() pottsGrid([3 4], 4, 1 + 2i),                 'pottsGrid:weight', 'complex weight',          {'weight', 'complex'}
  @() pottsGrid([3 4], 4, true),                   'pottsGrid:weight', 'logical weight',          {'weight', 'logical'}
  @() pottsGrid([3 4], 4, ones(2, 2)),             'pottsGrid:weight', '2 x 2 weight',            {'weight', '2 x 2'}
  @() pottsGrid([70000 70000]),                    'pottsGrid:size',   'more than 2^31 - 1 nodes', {'2^31 - 1'}
  @() pottsGrid([2000 2000 600]),                  'pottsGrid:size',   '2.4e9 voxels',            {'2^31 - 1'}
  @() pottsGrid([true true]),                      'pottsGrid:size',   'logical size',            {'sz', 'logical'}
  @() pottsGrid([3 4i]),                           'pottsGrid:size',   'complex size',            {'sz', 'complex'}
  @() pottsGrid('ab'),                             'pottsGrid:size',   'text size',               {'sz', 'text'}
  @() pottsGrid([3 NaN]),                          'pottsGrid:size',   'NaN size',                {'sz', 'NaN'}
  @() pottsGrid([3 Inf]),                          'pottsGrid:size',   'infinite size',           {'sz', 'Inf'}
  @() pottsGrid([3 4; 5 6]),                       'pottsGrid:size',   'size as a matrix',        {'sz'}
  @() pottsGrid([]),                               'pottsGrid:size',   'empty size',              {'sz'}
  @() pottsGrid([3 4], 4.5),                       'pottsGrid:connectivity', 'connectivity 4.5',  {'connectivity', '4, 8'}
  @() pottsGrid([3 4], NaN),                       'pottsGrid:connectivity', 'NaN connectivity',  {'connectivity'}
  @() pottsGrid([3 4], '4'),                       'pottsGrid:connectivity', 'text connectivity', {'connectivity', 'text'}
  @() pottsGrid([3 4], true),                      'pottsGrid:connectivity', 'logical connectivity', {'connectivity', 'logical'}
  @() pottsGrid([3 4], 4 + 1i),                    'pottsGrid:connectivity', 'complex connectivity', {'connectivity', 'complex'}
  @() pottsGrid([3 4 5], 4),                       'pottsGrid:connectivity', '4 in 3-D',          {'6, 18, 26', '3-D'}
  @() pottsGrid([3 4], 4, 1, 2),                   'pottsGrid:nargin',  'four arguments',         {'one to three'}
  @() pottsGrid([3 4], 4, 1, 'Cooling', 2),        'pottsGrid:option',  'an unknown option',      {'option 1', 'Form'}
  @() pottsGrid('Form', 'sparse'),                 'pottsGrid:size',    'Form in the place of sz', {'sz', 'text'}
  @() pottsGrid([3 4], 'sparse'),                  'pottsGrid:connectivity', 'a form without its name', {'connectivity', 'text'}
  @() outputsOf(@pottsGrid, 4, [3 4]),             'pottsGrid:nargout', 'four outputs',           {'at most 3'}
};
expectErrors(badCalls);
% Neighbours of those calls that are models: the same grid as the plain call.
sameCalls = {
  @() edgesOf([3 4], 4, int8(3)),              @() edgesOf([3 4], 4, 3),            'int8 weight'
  @() edgesOf([3 4], 4, sparse(2)),            @() edgesOf([3 4], 4, 2),            'sparse weight'
  @() edgesOf([3 4], 4, single(0.5)),          @() edgesOf([3 4], 4, double(single(0.5))), 'single weight'
  @() edgesOf([3 4], 4, @(i, j) sparse(i)),    @() edgesOf([3 4], 4, @(i, j) i),    'sparse weight function'
  @() edgesOf([3 4], 4, @(i, j) int16(i)),     @() edgesOf([3 4], 4, @(i, j) i),    'integer weight function'
  @() edgesOf([3 4], 4, []),                   @() edgesOf([3 4], 4, 1),            'weight []'
  @() edgesOf([3 4], [], 2),                   @() edgesOf([3 4], 4, 2),            'connectivity []'
  @() edgesOf(int8([3 4])),                    @() edgesOf([3 4]),                  'int8 size'
  @() edgesOf(sparse([3 4])),                  @() edgesOf([3 4]),                  'sparse size'
  @() edgesOf([3; 4]),                         @() edgesOf([3 4]),                  'size as a column'
  @() edgesOf([3 4 1]),                        @() edgesOf([3 4]),                  'one slice deep: the 2-D grid'
  @() edgesOf([1 1]),                          @() zeros(0, 3),                     'one node: no edges'
  @() edgesOf([0 0 0]),                        @() zeros(0, 3),                     'no nodes in 3-D'
  @() pottsGrid([3 4], 'Form', 'sparse'),      @() pottsGrid([3 4], [], [], 'Form', 'sparse'), 'Form after sz'
  @() pottsGrid([3 4], 8, 'Form', 'sparse'),   @() pottsGrid([3 4], 8, [], 'Form', 'sparse'),  'Form after connectivity'
  @() pottsGrid([3 4], 8, int8(3), 'Form', 'sparse'), @() pottsGrid([3 4], 8, 3, 'Form', 'sparse'), 'sparse, int8 weight'
  @() pottsGrid([0 5], 4, 1, 'Form', 'sparse'), @() sparse(0, 0),                   'sparse, no nodes'
  @() pottsGrid([1 1], 4, 1, 'Form', 'sparse'), @() sparse(1, 1),                   'sparse, one node'
};
expectSame(sameCalls);
checkFormOption('pottsGrid', @(varargin) pottsGrid([3 4], 8, 2, varargin{:}), {'cell', 'sparse'});

finishTests('pottsGrid');
