function [numNeighbours, neighbours] = checkNeighbourLists(helper, adjMat)
%CHECKNEIGHBOURLISTS  adjMat as pottsAnneal takes it, or an error helper:adjMat.
%   adjMat is a 1 x num_nodes cell array (1 x 0 for no nodes) of rows of
%   node numbers (1 x 0 for a node without neighbours). Returns each
%   node's number of neighbours and all neighbour numbers end to end, each
%   truncated toward zero as pottsAnneal reads them, in 1 .. num_nodes.
checkCells(helper, 'adjMat', adjMat, [], 2, 'a row of node numbers (zeros(1, 0) for none)');
numNeighbours = cellfun('size', adjMat, 2);
neighbours = fix(readCellValues(helper, adjMat, 'adjMat', 2));
numNodes = numel(adjMat);
bad = find(~(neighbours >= 1 & neighbours <= numNodes), 1);
if ~isempty(bad)
  [node, entry] = entryOf(numNeighbours, bad);
  error([helper ':adjMat'], 'adjMat{%d}(%d) is %g, not a node number in 1 .. %d.', ...
        node, entry, adjMat{node}(entry), numNodes);
end
end
