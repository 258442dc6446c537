function [adjMat, lambda, edges, varargout] = pottsGrid(varargin)
%POTTSGRID  Neighbour lists and coupling weights of a 2-D or 3-D grid.
%   [adjMat, lambda] = pottsGrid(sz) builds the 4-neighbour grid of an
%   image of size sz (sz = size(img), two entries) or the 6-neighbour grid
%   of a volume (three entries), with every coupling weight 1, in the form
%   that pottsAnneal takes. sz can hold no more than 2^31 - 1 nodes, the
%   most that pottsAnneal takes. Three entries always mean a volume: the
%   size of an RGB image (rows x columns x 3) is that of a volume three
%   slices deep, so give such an image's grid as
%   pottsGrid([size(rgb, 1) size(rgb, 2)]).
%
%   [adjMat, lambda] = pottsGrid(sz, connectivity) chooses the neighbours:
%     2-D:  4 (edge neighbours) or 8 (edges and corners);
%     3-D:  6 (face neighbours), 18 (faces and edges) or 26 (all).
%
%   [adjMat, lambda] = pottsGrid(sz, connectivity, weight) sets the
%   coupling weights:
%     a scalar         the same weight on every edge;
%     a function handle  w = weight(i, j), called once per neighbour
%                      offset (2 to 13 times) with two column vectors of
%                      node numbers (i < j, one row per edge of that
%                      offset); it returns one real weight per edge.
%   Both directions of an edge get the same weight. Every weight must be
%   finite (NaN and Inf are errors, as in every helper).
%
%   [adjMat, lambda, edges] = pottsGrid(...) also returns the undirected
%   edges as an E x 3 array [i j w] with i < j, sorted by i, then j.
%
%   [W, lambda, edges] = pottsGrid(sz, connectivity, weight, 'Form', 'sparse')
%   gives the grid in the compact form of a model: W is the sparse N x N
%   matrix of the weights (W(i, j) = W(j, i) = the weight of edge {i, j}),
%   lambda is [], and edges is the list above. An edge of weight 0 is kept
%   in edges but is no entry of W (a sparse matrix holds no zeros), which
%   makes no difference to the energy. 'Form', 'cell' (the default) gives
%   the lists above. The arguments before 'Form' may be left out, or given
%   as [] for their defaults: pottsGrid(sz, 'Form', 'sparse'). A 1000 x
%   1000 grid takes about 0.06 s in this form, 0.3 to 0.6 s in the other.
%
%   Nodes are numbered in MATLAB's column-major order, as img(:) lists the
%   pixels, so reshape(labels, size(img)) turns pottsAnneal's result back
%   into an image. adjMat{i} is a 1 x m double row of the neighbours of
%   node i in increasing order; lambda{i} holds their weights in the same
%   order.
%
%   Example:
%     [adjMat, lambda] = pottsGrid([48 64], 4, 2.5);
%     W = pottsGrid([48 64], 4, 2.5, 'Form', 'sparse');   % W(2, 1) is 2.5
%     % contrast-sensitive weights on an image img with values in [0, 1]:
%     img = kron([0.2 0.8; 0.6 0.4], ones(15, 20)) + 0.05 * rand(30, 40);
%     w = @(i, j) 2 * exp(-(img(i) - img(j)).^2 / 0.02);
%     [adjMat, lambda] = pottsGrid(size(img), 8, w);
%
%   See also pottsAnneal, pottsGraph, pottsGaussianLocal, pottsSchedule,
%   pottsEnergy.

helper = 'pottsGrid';
[args, form] = readForm(helper, varargin, 1, 3, ...
                        'pottsGrid takes one to three arguments (sz, connectivity, weight), then the option Form.', ...
                        {'cell', 'sparse'});
checkOutputCount(helper, nargout, 3);
args(end + 1:3) = {[]};
[sz, connectivity, weight] = args{:};
requireNumbers(helper, 'size', 'sz', sz);
if ~isvector(sz) || ~any(numel(sz) == [2 3]) || any(sz ~= fix(sz)) || any(sz < 0) || ...
    any(~isfinite(sz))
  error('pottsGrid:size', ...
        'sz is %s: it must hold two or three non-negative integers, as size(img) gives.', ...
        mat2str(double(full(sz))));
end
sz = double(full(sz(:).'));
checkNodeCount(helper, 'size', prod(sz), sprintf('A grid of size %s', mat2str(sz)));
dims = numel(sz);
if isempty(connectivity)
  connectivity = 2 * dims;
end
% For each connectivity, the most coordinates in which a neighbour may differ.
if dims == 2
  allowed = [4 8];
  reach = [1 2];
else
  allowed = [6 18 26];
  reach = [1 2 3];
end
requireNumbers(helper, 'connectivity', 'connectivity', connectivity);
if ~isscalar(connectivity) || ~any(connectivity == allowed)
  error('pottsGrid:connectivity', 'connectivity must be one of %s for a %d-D grid.', ...
        strjoin(arrayfun(@num2str, allowed, 'UniformOutput', false), ', '), dims);
end
uniform = [];
if isempty(weight)
  weight = 1;
end
if isa(weight, 'function_handle')
  weightOf = weight;
else
  requireNumbers(helper, 'weight', 'weight', weight);
  if ~isscalar(weight)
    error('pottsGrid:weight', 'weight must be one number or a function handle w = f(i, j), not %s.', ...
          describeShape(weight));
  end
  uniform = double(full(weight));
  requireFiniteWeights(helper, 'weight', uniform, @(k) 'weight');
  weightOf = @(i, j) repmat(uniform, numel(i), 1);
end

% The neighbour offsets, sorted by the difference of node numbers they make:
% taking them in this order lists every node's neighbours in increasing order.
% (On a grid only one or two cells thick, two offsets can make the same
% difference, but never both at the same node.)
steps = cell(1, dims);
[steps{:}] = ndgrid(-1:1);
offsets = cell2mat(cellfun(@(s) s(:), steps, 'UniformOutput', false));
changed = sum(offsets ~= 0, 2);
offsets = offsets(changed >= 1 & changed <= reach(connectivity == allowed), :);
stride = [1 cumprod(sz(1:end-1))];
shift = offsets * stride.';
[shift, order] = sort(shift);
offsets = offsets(order, :);
numOffsets = numel(shift);

numNodes = prod(sz);
% Which nodes are not on the low and on the high face of each dimension.
hasLower = cell(1, dims);
hasUpper = cell(1, dims);
for d = 1:dims
  coordinate = reshape(0:sz(d) - 1, [ones(1, d - 1), sz(d), 1]);
  copies = [sz(1:d - 1), 1, sz(d + 1:end)];
  hasLower{d} = reshape(repmat(coordinate > 0, copies), [], 1);
  hasUpper{d} = reshape(repmat(coordinate < sz(d) - 1, copies), [], 1);
end
inGrid = @(o) neighbourInGrid(offsets(o, :), hasLower, hasUpper, numNodes);

if strcmp(form, 'sparse')
  [adjMat, lambda, edges] = sparseGrid(shift, inGrid, numNodes, uniform, weightOf, nargout > 2);
  return;
end

% One column per offset: neighbour number, whether it lies in the grid, weight.
node = (1:numNodes).';
valid = true(numNodes, numOffsets);
for o = 1:numOffsets
  valid(:, o) = inGrid(o);
end
neighbour = node + shift.';
weights = zeros(numNodes, numOffsets);
% An edge's weight is asked once, from its lower end (positive offsets), and
% copied to the entry at the upper end, whose offset is the opposite one.
for o = find(shift > 0).'
  lower = node(valid(:, o));
  upper = lower + shift(o);
  weights(lower, o) = edgeWeights(weightOf, lower, upper);
  opposite = find(all(offsets == -offsets(o, :), 2));
  weights(upper, opposite) = weights(lower, o);
end

% Row by row of the tables is node by node: transpose, then read the valid
% entries in column-major order.
counts = sum(valid, 2).';
valid = valid.';
neighbour = neighbour.';
weights = weights.';
flatNeighbours = neighbour(valid).';
flatWeights = weights(valid).';
adjMat = mat2cell(flatNeighbours, 1, counts);
lambda = mat2cell(flatWeights, 1, counts);

if nargout > 2
  [~, owner] = find(valid);
  owner = owner(:).';
  upward = flatNeighbours > owner;
  edges = [owner(upward).', flatNeighbours(upward).', flatWeights(upward).'];
end
end

function [W, lambda, edges] = sparseGrid(shift, inGrid, numNodes, uniform, weightOf, wantEdges)
% The grid as its sparse weight matrix, made from its lower triangle (each
% edge once, at its greater end's row) and that triangle's transpose, so
% that no table of both directions of every edge is ever made.
positive = find(shift > 0);
valid = false(numel(positive), numNodes);
for k = 1:numel(positive)
  valid(k, :) = inGrid(positive(k));
end
% Node by node, then offset by offset: sorted as the matrix stores them.
[offsetOf, lower] = find(valid);
lower = lower(:);
upper = lower + shift(positive(offsetOf(:)));
clear offsetOf
if isempty(uniform)
  values = zeros(numel(lower), 1);
  place = zeros(size(valid));
  place(valid) = 1:numel(lower);
  for k = 1:numel(positive)
    here = find(valid(k, :)).';
    values(place(k, valid(k, :))) = edgeWeights(weightOf, here, here + shift(positive(k)));
  end
  clear place
else
  values = uniform;
end
clear valid
% sparse leaves out the entries of weight 0.
lowerTriangle = sparse(upper, lower, values, numNodes, numNodes);
edges = [];
if wantEdges
  if ~isempty(uniform)
    values = repmat(uniform, numel(lower), 1);
  end
  edges = [lower, upper, values];
end
clear lower upper values
W = lowerTriangle + lowerTriangle.';
lambda = [];
end

function inside = neighbourInGrid(offset, hasLower, hasUpper, numNodes)
% Whether each node's neighbour at the offset lies in the grid.
inside = true(numNodes, 1);
for d = 1:numel(offset)
  if offset(d) < 0
    inside = inside & hasLower{d};
  elseif offset(d) > 0
    inside = inside & hasUpper{d};
  end
end
end

function w = edgeWeights(weightOf, lower, upper)
% The weight function's answer for the edges (lower(k), upper(k)), checked:
% one real, finite number per edge.
helper = 'pottsGrid';
w = weightOf(lower, upper);
cause = nonNumericCause(w);
if ~isempty(cause)
  error('pottsGrid:weight', 'the weight function returned %s values; it must return real numbers.', ...
        cause);
end
if numel(w) ~= numel(lower)
  error('pottsGrid:weight', ...
        'the weight function must return one number per edge (%d asked, %d returned).', ...
        numel(lower), numel(w));
end
w = double(full(w(:)));
requireFiniteWeights(helper, 'weight', w, ...
                     @(k) sprintf('the weight of edge (%d, %d)', lower(k), upper(k)));
end
