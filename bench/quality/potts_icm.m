function [labels, sweeps] = potts_icm(adjMat, lambda, local)
%POTTS_ICM  Iterated conditional modes from the per-node best labelling.
%   [labels, sweeps] = potts_icm(adjMat, lambda, local) starts from every
%   node's largest potential and visits the nodes in order, giving each the
%   label of lowest energy with its neighbours held fixed (keeping its own
%   on a tie), until a sweep changes nothing. The energy never rises, so it
%   ends in a labelling that no single-site move improves. sweeps counts
%   the sweeps, the last one included. A plain loop: for benchmark models
%   of some ten thousand nodes.
numNodes = numel(adjMat);
cost = cellfun(@(c) -log(double(c(:))), local, 'UniformOutput', false);
labels = zeros(1, numNodes);
for i = 1:numNodes
  [~, labels(i)] = min(cost{i});
end
neighbours = cellfun(@double, adjMat, 'UniformOutput', false);
weights = cellfun(@double, lambda, 'UniformOutput', false);
sweeps = 0;
changed = true;
while changed
  changed = false;
  sweeps = sweeps + 1;
  for i = 1:numNodes
    c = cost{i};
    % A label's pair cost: the weight to every neighbour that holds another.
    held = labels(neighbours{i});
    w = weights{i};
    total = c + sum(w) - accumarray(held(:), w(:), [numel(c) 1]);
    [lowest, best] = min(total);
    if lowest < total(labels(i))
      labels(i) = best;
      changed = true;
    end
  end
end
end
