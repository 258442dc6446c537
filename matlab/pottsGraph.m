function [adjMat, lambda, varargout] = pottsGraph(varargin)
%POTTSGRAPH  Neighbour lists and coupling weights of a general graph.
%   [adjMat, lambda] = pottsGraph(W) takes a symmetric N x N weight matrix
%   W, sparse or full, and builds the neighbour lists and weights of the
%   graph in the form that pottsAnneal takes: node i neighbours node j with
%   weight W(i, j) wherever W(i, j) is not zero. W must be symmetric (exactly:
%   W(i, j) == W(j, i)), with a zero diagonal and finite entries. A zero
%   entry, stored in a sparse matrix or not, is no edge. W may be of any
%   real numeric class, or logical (every edge weight 1).
%
%   [adjMat, lambda] = pottsGraph(edges, N) takes the undirected edges of a
%   graph of N nodes as an E x 3 array of rows [i j w]: nodes i and j
%   (integers in 1 .. N, i ~= j) joined with weight w (finite; 0 and
%   negative weights are kept). List each edge once, in either direction:
%   an edge that appears twice, as [i j w] and [i j v] or as [i j w] and
%   [j i w], is an error (even with equal weights), as one weight per edge
%   is what the function takes. An empty edges argument means no edges.
%   The third output of pottsGrid is such a list.
%
%   adjMat{i} is a 1 x m double row of the neighbours of node i in
%   increasing order; lambda{i} holds their weights in the same order, and
%   both ends of an edge carry its weight. A node without neighbours gets
%   1 x 0 rows, zeros(1, 0): pottsAnneal needs every cell to be a row, and
%   [] is 0 x 0, not a row, so it rejects [] with its adjMat or lambda
%   message.
%
%   No loop over nodes: 10^6 nodes and 2 x 10^6 edges take about 1 s in
%   Octave, in either form.
%
%   [W, lambda] = pottsGraph(edges, N, 'Form', 'sparse') gives the graph in
%   the compact form of a model instead: W is the sparse N x N matrix of
%   the weights, W(i, j) = W(j, i) = w for every edge [i j w], and lambda
%   is []. An edge of weight 0 is no entry of W (which makes no difference
%   to the energy). The edges are checked as above. pottsGraph(W, 'Form',
%   'sparse') gives a W that pottsGraph takes as the sparse double matrix
%   of its nonzero entries. 'Form', 'cell' (the default) gives the lists.
%
%   Example:
%     % a ring of 5 nodes, weight 2, and a path 6 - 7 - 8 beside it
%     edges = [1 2 2; 2 3 2; 3 4 2; 4 5 2; 5 1 2; 6 7 1; 7 8 1];
%     [adjMat, lambda] = pottsGraph(edges, 8);     % adjMat{1} is [2 5]
%     % the same graph from a sparse matrix
%     W = sparse(edges(:, 1), edges(:, 2), edges(:, 3), 8, 8);
%     [adjMat, lambda] = pottsGraph(W + W.');
%     % and the compact form of the same graph
%     W = pottsGraph(edges, 8, 'Form', 'sparse');   % W(1, 5) is 2
%
%   See also pottsAnneal, pottsGrid, pottsGaussianLocal, pottsSchedule,
%   pottsEnergy.

helper = 'pottsGraph';
[args, form] = readForm(helper, varargin, 1, 2, ...
                        'pottsGraph takes one argument (W) or two (edges, N), then the option Form.', ...
                        {'cell', 'sparse'});
checkOutputCount(helper, nargout, 2);
if isscalar(args)
  [neighbour, owner, weight, numNodes] = fromMatrix(args{1});
else
  [neighbour, owner, weight, numNodes] = fromEdges(args{:});
end

if strcmp(form, 'sparse')
  % The entries of weight 0 are left out: a sparse W has no way to keep them.
  kept = weight ~= 0;
  adjMat = sparse(neighbour(kept), owner(kept), double(weight(kept)), numNodes, numNodes);
  lambda = [];
  return;
end

% The entries come sorted by owner, then by neighbour: each node's lists are
% one contiguous run.
if isempty(owner)
  counts = zeros(1, numNodes);
else
  counts = accumarray(owner(:), 1, [numNodes 1]).';
end
adjMat = mat2cell(double(neighbour(:).'), 1, counts);
lambda = mat2cell(double(weight(:).'), 1, counts);
end

function [neighbour, owner, weight, numNodes] = fromMatrix(W)
if ~islogical(W)
  requireNumbers('pottsGraph', 'W', 'W', W);
end
if ndims(W) ~= 2 || size(W, 1) ~= size(W, 2)
  error('pottsGraph:W', 'W must be a square matrix (numeric or logical, sparse or full), not %s.', ...
        describeShape(W));
end
numNodes = size(W, 1);
checkNodeCount('pottsGraph', 'W', numNodes, 'W');
requireWeightMatrix('pottsGraph', W, {'weight', 'selfLoop', 'asymmetric'});
% find lists the nonzero entries column by column, rows increasing: with W
% symmetric, column j holds node j's neighbours in order, with their weights.
[neighbour, owner, weight] = find(W);
end

function [neighbour, owner, weight, numNodes] = fromEdges(edges, numNodes)
requireNumbers('pottsGraph', 'numNodes', 'N', numNodes);
if ~isscalar(numNodes) || ~(numNodes >= 0) || numNodes ~= fix(numNodes) || ~isfinite(numNodes)
  error('pottsGraph:numNodes', 'N must be the number of nodes, one integer >= 0.');
end
numNodes = double(full(numNodes));
checkNodeCount('pottsGraph', 'numNodes', numNodes, 'N');
if isempty(edges) && isnumeric(edges)
  edges = zeros(0, 3);
end
requireNumbers('pottsGraph', 'edges', 'edges', edges);
if ndims(edges) ~= 2 || size(edges, 2) ~= 3
  error('pottsGraph:edges', 'edges must be an E x 3 array of rows [i j w], not %s.', ...
        describeShape(edges));
end
edges = double(full(edges));
ends = edges(:, 1:2);
[bad, side] = find(ends ~= fix(ends) | ends < 1 | ends > numNodes, 1);
if ~isempty(bad)
  error('pottsGraph:node', 'edges(%d,%d) is %g, not a node number in 1 .. %d.', ...
        bad, side, ends(bad, side), numNodes);
end
requireFiniteWeights('pottsGraph', 'weight', edges(:, 3), @(k) sprintf('edges(%d,3)', k));
bad = find(ends(:, 1) == ends(:, 2), 1);
if ~isempty(bad)
  error('pottsGraph:selfLoop', 'edge %d joins node %d to itself: a node cannot be its own neighbour.', ...
        bad, ends(bad, 1));
end

% Both directions of every edge in one sparse matrix whose entry (j, i) is
% the row number of edge {i, j}; sparse sorts the entries, and find reads
% them back by column (the owner), rows (the neighbours) increasing.
numEdges = size(edges, 1);
rowNumber = (1:numEdges).';
entries = sparse([ends(:, 2); ends(:, 1)], [ends(:, 1); ends(:, 2)], ...
                 [rowNumber; rowNumber], numNodes, numNodes);
if nnz(entries) < 2 * numEdges
  % Two rows on the same pair were summed into one entry.
  once = sparse(ends(:, 1), ends(:, 2), 1, numNodes, numNodes);
  [i, j] = find(once + once.' > 1, 1);
  rows = find((ends(:, 1) == i & ends(:, 2) == j) | (ends(:, 1) == j & ends(:, 2) == i));
  error('pottsGraph:duplicate', ...
        'edges %d and %d both join nodes %d and %d: list each edge once, in either direction.', ...
        rows(1), rows(2), min(i, j), max(i, j));
end
[neighbour, owner, row] = find(entries);
weight = edges(row, 3);
end
