function [energy, localTerm, pairTerm, varargout] = pottsEnergy(adjMat, lambda, local, labels, varargin)
%POTTSENERGY  Energy of a labelling under the Potts model that pottsAnneal minimises.
%   energy = pottsEnergy(adjMat, lambda, local, labels) takes the first
%   three arguments of pottsAnneal and a labelling (1-based labels, one
%   per node, as pottsAnneal returns it) and gives
%
%       E(x) = - sum_i log(local{i}(x(i)))
%              + sum of lambda{i}(k) over every entry k of adjMat{i} with
%                j = fix(adjMat{i}(k)) > i and x(i) ~= x(j).
%
%   Each edge counts once, with the weight in the list of its lower-numbered
%   end. When lambda is not a 1 x numel(adjMat) cell array (for example []),
%   every weight is 1, as in pottsAnneal (which warns about it; this
%   function does not). The energy agrees with the one pottsAnneal prints
%   up to rounding.
%
%   The model and the labels are checked by pottsAnneal itself, which
%   this function calls (it needs the built module on the path): a model
%   that pottsAnneal rejects, or labels that are not one label 1 ..
%   num_values(i) per node (a row, a column or any array of that many
%   numbers), is an error pottsEnergy:adjMat, pottsEnergy:local,
%   pottsEnergy:lambda or pottsEnergy:labels with pottsAnneal's message. A
%   potential of 0 under a label gives the energy Inf, and so may an
%   infinite weight.
%
%   The energy is pottsAnneal's own, bit for bit: that of a call that
%   starts from the labels and takes one stage of no steps at temperature
%   1. On a 1000 x 1000 grid it takes about as long as that call (some
%   0.2 s in Octave); asking for the two sums below reads every cell of
%   the three arguments once more, some 2 s more.
%
%   [energy, localTerm, pairTerm] = pottsEnergy(...) also returns the two
%   sums separately.
%
%   energy = pottsEnergy(W, [], P, labels) takes a model in the compact
%   form: W a sparse N x N matrix of real doubles, symmetric, with a zero
%   diagonal and finite entries (W(i, j) the weight of edge {i, j}, as
%   pottsGrid and pottsGraph make it with 'Form', 'sparse'), lambda [], and
%   P a full K x N matrix of real doubles, column i the potentials of node
%   i (>= 0), or local the cell array above. This function checks such a
%   model itself, errors pottsEnergy:adjMat, :lambda, :local and :labels
%   naming W, lambda, P and labels (the cells and the labels with them go
%   to pottsAnneal, as above; with P the module is not needed). The energy
%   is that of the same model in the cell form, pottsGraph(W) with
%   num2cell(P, 1), bit for bit: the terms are added in pottsAnneal's
%   order, node by node, by sum, which adds them one after another in
%   Octave (MATLAB's may group them otherwise, which can change the last
%   bits). A 1000 x 1000 grid takes about 0.05 to 0.1 s, the two sums
%   included.
%
%   Example:
%     noisy = kron([0 1; 1 0], ones(20)) + 0.5 * randn(40);
%     [adjMat, lambda] = pottsGrid(size(noisy));
%     local = pottsGaussianLocal(noisy, [0 1], 0.5);
%     [temp, burning_time] = pottsSchedule(adjMat, lambda, local, 50);
%     labels = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     E = pottsEnergy(adjMat, lambda, local, labels);
%     % the same model in the compact form
%     W = pottsGrid(size(noisy), 'Form', 'sparse');
%     P = pottsGaussianLocal(noisy, [0 1], 0.5, 'Form', 'matrix');
%     assert(pottsEnergy(W, [], P, labels) == E)
%
%   See also pottsAnneal, pottsGrid, pottsGraph, pottsGaussianLocal,
%   pottsSchedule.

if nargin ~= 4
  error('pottsEnergy:nargin', 'pottsEnergy takes four arguments.');
end
checkOutputCount('pottsEnergy', nargout, 3);
if issparse(adjMat)
  model = readSparseModel('pottsEnergy', adjMat, lambda, local, labels);
  [energy, localTerm, pairTerm] = sparseEnergy(model);
  return;
end
if isnumeric(labels) || islogical(labels)
  labels = full(labels(:));
end
[~, ~, stages] = annealFor('pottsEnergy', adjMat, lambda, local, 1, 0, ...
                           'InitialLabels', labels, 'Display', 'off');
energy = stages.energy(1);
if nargout < 2
  return;
end

% The two sums, for a model that pottsAnneal has taken.
numNodes = numel(adjMat);
if numNodes == 0
  localTerm = 0;
  pairTerm = 0;
  return;
end
labels = double(labels(:).');
numNeighbours = cellfun('size', adjMat, 2);
numValues = cellfun('size', local, 1);
neighbours = fix(joinValues(adjMat, 2));
if iscell(lambda) && isequal(size(lambda), [1 numNodes])
  weights = joinValues(lambda, 2);
else
  weights = ones(1, numel(neighbours));
end
firstValue = cumsum([0, numValues(1:end-1)]);
potentials = joinValues(local, 1);
localTerm = -sum(log(potentials(firstValue + labels)));

% The owner of every entry: a step of one at the first entry of each
% non-empty list, summed.
owner = zeros(1, numel(neighbours));
listed = find(numNeighbours > 0);
if ~isempty(listed)
  owner(cumsum([1, numNeighbours(listed(1:end-1))])) = diff([0, listed]);
end
owner = cumsum(owner);
% Each edge once, from its lower-numbered end, in node and list order.
cut = neighbours > owner & labels(owner) ~= labels(neighbours);
pairTerm = sum(weights(cut));
end

function [energy, localTerm, pairTerm] = sparseEnergy(model)
% The energy of a model in the compact form, summed as pottsAnneal sums it:
% from node 1 on, each node's local term, then the weights of its cut edges
% to greater neighbours in increasing order. Octave adds a vector's
% elements one after another, so the sum of the terms laid out in that
% order is pottsAnneal's energy bit for bit. A block of nodes at a time,
% each block's sum begun with the sum so far: the same additions, and no
% table of every edge.
labels = model.labels;
numNodes = model.numNodes;
if ~model.localIsMatrix
  firstValue = cumsum([0, model.numValues(1:end-1)]);
  potentials = joinValues(model.local, 1);
end
energy = 0;
logSum = 0;
pairTerm = 0;
block = columnBlock();
for first = 1:block:numNodes
  nodes = first:min(numNodes, first + block - 1);
  if model.localIsMatrix
    chosen = model.local((nodes - 1) * size(model.local, 1) + labels(nodes));
  else
    chosen = potentials(firstValue(nodes) + labels(nodes));
  end
  logs = log(chosen(:));
  % Each edge once, as W(j, i) with j > i: column i of the lower triangle
  % lists node i's greater neighbours in increasing order.
  [upper, owner, weights] = find(tril(model.W(:, nodes), -first));
  cut = labels(upper) ~= labels(owner + first - 1);
  owner = owner(cut);
  weights = weights(cut);
  % Cut edge k comes after the local terms of the block's nodes up to its
  % owner and the cut edges before it.
  numCut = numel(weights);
  place = owner(:) + (1:numCut).';
  isLocal = true(numel(nodes) + numCut, 1);
  isLocal(place) = false;
  terms = zeros(numel(nodes) + numCut, 1);
  terms(isLocal) = -logs;
  terms(place) = weights;
  energy = sum([energy; terms]);
  logSum = sum([logSum; logs]);
  pairTerm = sum([pairTerm; weights(:)]);
end
localTerm = -logSum;
end
