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
%   The model is checked as pottsAnneal checks it, and a model that it
%   rejects is an error here too (identifier pottsEnergy:adjMat,
%   pottsEnergy:local or pottsEnergy:lambda): rows of node numbers in
%   1 .. num_nodes, columns of at least one potential >= 0 (not NaN), rows
%   of one weight per neighbour; every cell that holds values a real, full
%   numeric array of any class, read as its values. Weights must also be
%   finite, here and in every helper. A potential of 0 under a label gives
%   the energy Inf.
%
%   The two sums run in node order and in list order, so the result does
%   not depend on how the lists are read. On a 1000 x 1000 grid it takes
%   about 2.3 s in Octave for a labelling with few boundaries, and up to
%   about 3 s when most edges are cut: the checks read every cell of the
%   three arguments, and Octave needs some 0.45 s to join a million cells.
%
%   [energy, localTerm, pairTerm] = pottsEnergy(...) also returns the two
%   sums separately.
%
%   Example:
%     noisy = kron([0 1; 1 0], ones(20)) + 0.5 * randn(40);
%     [adjMat, lambda] = pottsGrid(size(noisy));
%     local = pottsGaussianLocal(noisy, [0 1], 0.5);
%     [temp, burning_time] = pottsSchedule(adjMat, lambda, local, 50);
%     labels = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     E = pottsEnergy(adjMat, lambda, local, labels);
%
%   See also pottsAnneal, pottsGrid, pottsGraph, pottsGaussianLocal,
%   pottsSchedule.

if nargin ~= 4
  error('pottsEnergy:nargin', 'pottsEnergy takes four arguments.');
end
checkOutputCount('pottsEnergy', nargout, 3);
helper = 'pottsEnergy';
[numNeighbours, neighbours] = checkNeighbourLists(helper, adjMat);
numNodes = numel(adjMat);
[numValues, potentials] = checkPotentials(helper, local, numNodes);
weights = checkWeights(helper, lambda, numNeighbours);
requireNumbers(helper, 'labels', 'labels', labels);
if numel(labels) ~= numNodes
  error('pottsEnergy:labels', 'labels must hold one label per node (%d), not %d.', ...
        numNodes, numel(labels));
end
if numNodes == 0
  energy = 0;
  localTerm = 0;
  pairTerm = 0;
  return;
end

labels = double(full(labels(:).'));
bad = find(labels ~= fix(labels) | labels < 1 | labels > numValues, 1);
if ~isempty(bad)
  error('pottsEnergy:labels', 'labels(%d) is %g, not one of the labels 1 .. %d of node %d.', ...
        bad, labels(bad), numValues(bad), bad);
end

firstValue = cumsum([0, numValues(1:end-1)]);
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
energy = localTerm + pairTerm;
end
