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
%   pottsAnneal prints up to rounding.
%
%   [energy, localTerm, pairTerm] = pottsEnergy(...) also returns the two
%   sums separately.
%
%   Example:
%     labels = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     E = pottsEnergy(adjMat, lambda, local, labels);
%
%   See also pottsAnneal, pottsGrid, pottsGaussianLocal.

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

% Every node's potentials end to end; a node's label picks its entry.
allPotentials = double(vertcat(local{:}));
firstEntry = [0, cumsum(numValues(1:end-1))];
localTerm = -sum(log(allPotentials(firstEntry + labels)));

neighbours = fix(double([adjMat{:}]));
if any(neighbours < 1 | neighbours > numNodes)
  error('pottsEnergy:adjMat', 'every neighbour must be a node number in 1 .. %d.', numNodes);
end
if iscell(lambda) && ndims(lambda) == 2 && size(lambda, 1) == 1 && numel(lambda) == numNodes
  if any(rowLengths(lambda, 'lambda') ~= numNeighbours)
    error('pottsEnergy:lambda', 'each cell of lambda must hold one weight per neighbour.');
  end
  weights = double([lambda{:}]);
else
  weights = ones(1, numel(neighbours));
end
owner = repelem(1:numNodes, numNeighbours);
cut = neighbours > owner & labels(owner) ~= labels(neighbours);
pairTerm = sum(weights(cut));
energy = localTerm + pairTerm;
end

function lengths = rowLengths(cells, name)
% The column counts of a cell array of row vectors (1 x m, m >= 0).
if any(cellfun('ndims', cells) ~= 2 | cellfun('size', cells, 1) ~= 1)
  error(['pottsEnergy:' name], 'each cell of %s must be a row vector.', name);
end
lengths = cellfun('size', cells, 2);
end
