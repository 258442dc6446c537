function [weights, uniform] = checkWeights(helper, lambda, numNeighbours)
%CHECKWEIGHTS  The weights of every adjacency entry, as pottsAnneal reads lambda.
%   A lambda that is not a 1 x num_nodes cell array means every weight 1
%   (uniform is then true); pottsAnneal warns about it, and its warning is
%   the one the caller sees. Otherwise cell i must be a row of one finite
%   weight per neighbour of node i, or it is an error helper:lambda.
%   Returns the weights end to end, in adjacency order, as doubles.
numNodes = numel(numNeighbours);
uniform = ~iscell(lambda) || ndims(lambda) ~= 2 || size(lambda, 1) ~= 1 || ...
          size(lambda, 2) ~= numNodes;
if uniform
  weights = ones(1, sum(numNeighbours));
  return;
end
id = [helper ':lambda'];
bad = find(cellfun('ndims', lambda) ~= 2 | cellfun('size', lambda, 1) ~= 1 | ...
           cellfun('size', lambda, 2) ~= numNeighbours, 1);
if ~isempty(bad)
  error(id, 'lambda{%d} must be a 1 x %d row, one weight per neighbour in adjMat{%d}, not %s.', ...
        bad, numNeighbours(bad), bad, describeShape(lambda{bad}));
end
weights = readCellValues(helper, lambda, 'lambda', 2);
requireFiniteWeights(helper, 'lambda', weights, @(k) entryName(numNeighbours, k));
end

function name = entryName(numNeighbours, flat)
[node, entry] = entryOf(numNeighbours, flat);
name = sprintf('lambda{%d}(%d)', node, entry);
end
