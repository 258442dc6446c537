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
