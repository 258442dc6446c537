function [energy, localTerm, pairTerm] = pottsEnergy(adjMat, lambda, local, labels)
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
%   every weight is 1, as in pottsAnneal. The energy agrees with the one
%   pottsAnneal prints up to rounding. Cells of any real numeric class are
%   read as their values.
%
%   The two sums run in node order and in list order, so the result does
%   not depend on how the lists are read. On a 1000 x 1000 grid it takes
%   about 1.2 s in Octave for a labelling with few boundaries, and up to
%   about 2 s when most edges are cut: Octave needs some 0.5 s just to join
%   a million cells, and adjMat is always read in full, lambda only where
%   an edge is cut.
%
%   [energy, localTerm, pairTerm] = pottsEnergy(...) also returns the two
%   sums separately.
%
%   Example:
%     labels = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     E = pottsEnergy(adjMat, lambda, local, labels);
%
%   See also pottsAnneal, pottsGrid, pottsGraph, pottsGaussianLocal.

if nargin ~= 4
  error('pottsEnergy:nargin', 'pottsEnergy takes four arguments.');
end
if ~iscell(adjMat) || ndims(adjMat) ~= 2 || size(adjMat, 1) ~= 1
  error('pottsEnergy:adjMat', 'adjMat must be a 1 x num_nodes cell array.');
end
numNodes = numel(adjMat);
if ~iscell(local) || ndims(local) ~= 2 || size(local, 1) ~= 1 || numel(local) ~= numNodes
  error('pottsEnergy:local', 'local must be a 1 x num_nodes cell array.');
end
if ~isnumeric(labels) || ~isreal(labels) || numel(labels) ~= numNodes
  error('pottsEnergy:labels', 'labels must hold one label per node.');
end
if numNodes == 0
  energy = 0;
  localTerm = 0;
  pairTerm = 0;
  return;
end

numNeighbours = rowLengths(adjMat, 'adjMat');
numValues = cellfun('size', local, 1);
if any(cellfun('ndims', local) ~= 2 | cellfun('size', local, 2) ~= 1)
  error('pottsEnergy:local', 'each cell of local must be a column vector.');
end
labels = double(labels(:).');
if any(labels ~= fix(labels) | labels < 1 | labels > numValues)
  bad = find(labels ~= fix(labels) | labels < 1 | labels > numValues, 1);
  error('pottsEnergy:labels', 'the label of node %d is not one of 1 .. %d.', ...
        bad, numValues(bad));
end

localTerm = -sum(log(chosenPotentials(local, labels)));

neighbours = fix(readRows(adjMat, 2));
if any(neighbours < 1 | neighbours > numNodes)
  error('pottsEnergy:adjMat', 'every neighbour must be a node number in 1 .. %d.', numNodes);
end
% The owner of every entry: a step of one at the first entry of each
% non-empty list, summed.
owner = zeros(1, numel(neighbours));
listed = find(numNeighbours > 0);
if ~isempty(listed)
  owner(cumsum([1, numNeighbours(listed(1:end-1))])) = diff([0, listed]);
end
owner = cumsum(owner);
cut = find(neighbours > owner & labels(owner) ~= labels(neighbours));
if iscell(lambda) && ndims(lambda) == 2 && size(lambda, 1) == 1 && numel(lambda) == numNodes
  if any(rowLengths(lambda, 'lambda') ~= numNeighbours)
    error('pottsEnergy:lambda', 'each cell of lambda must hold one weight per neighbour.');
  end
  % Only the weights of cut entries count. When few nodes own one (a good
  % labelling), read just their lists and find each cut entry's place in
  % them; joining a million lists is most of the time this function takes.
  % The cut entries keep their order either way, so the sum is the same.
  cutOwner = owner(cut);
  owners = cutOwner(diff([0, cutOwner]) > 0);
  if numel(owners) > numNodes / 4
    weights = readRows(lambda, 2);
  else
    firstEntry = cumsum([1, numNeighbours(1:end-1)]);
    readFirst = zeros(1, numNodes);
    readFirst(owners) = cumsum([1, numNeighbours(owners(1:end-1))]);
    cut = cut - firstEntry(cutOwner) + readFirst(cutOwner);
    weights = readRows(lambda(owners), 2);
  end
  pairTerm = sum(weights(cut));
else
  pairTerm = numel(cut);
end
energy = localTerm + pairTerm;
end

function values = chosenPotentials(local, labels)
% local{i}(labels(i)) for every node i, as a row of doubles.
if exist('cellindexmat', 'builtin')
  % Octave: one pass per label over the nodes that hold it, picking the
  % entry in C++ (cellindexmat) instead of joining every column.
  values = zeros(1, numel(labels));
  [sorted, order] = sort(labels);
  runEnd = [find(diff(sorted)), numel(sorted)];
  runStart = [1, runEnd(1:end-1) + 1];
  for r = 1:numel(runEnd)
    nodes = order(runStart(r):runEnd(r));
    values(nodes) = readRows(cellindexmat(local(nodes), sorted(runStart(r))), 2);
  end
else
  allPotentials = readRows(local, 1);
  numValues = cellfun('size', local, 1);
  values = allPotentials(cumsum([0, numValues(1:end-1)]) + labels);
end
end

function values = readRows(cells, dim)
% The values of a cell array of rows (dim 2) or columns (dim 1), end to end,
% as a row of doubles. Joining cells of different classes would convert
% every value to the narrowest class (int8 with double gives int8), so such
% cells are converted one by one first.
if ~all(cellfun('isclass', cells, 'double'))
  cells = cellfun(@double, cells, 'UniformOutput', false);
end
if dim == 2
  values = [cells{:}];
else
  values = vertcat(cells{:}).';
end
if isempty(values)
  values = zeros(1, 0);
end
end

function lengths = rowLengths(cells, name)
% The column counts of a cell array of row vectors (1 x m, m >= 0).
if any(cellfun('ndims', cells) ~= 2 | cellfun('size', cells, 1) ~= 1)
  error(['pottsEnergy:' name], 'each cell of %s must be a row vector.', name);
end
lengths = cellfun('size', cells, 2);
end
