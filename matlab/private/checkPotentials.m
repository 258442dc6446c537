function [numValues, potentials] = checkPotentials(helper, local, numNodes)
%CHECKPOTENTIALS  local as pottsAnneal takes it, or an error helper:local.
%   local is a 1 x num_nodes cell array of columns, one potential per label,
%   each >= 0 (0 makes a label forbidden, +Inf one that always wins) and
%   none NaN. Returns each node's number of labels and all potentials end
%   to end as doubles.
id = [helper ':local'];
checkCells(helper, 'local', local, numNodes, 1, 'a column of potentials, one per label');
numValues = cellfun('size', local, 1);
bad = find(numValues == 0, 1);
if ~isempty(bad)
  error(id, 'local{%d} is empty: every node needs at least one label.', bad);
end
potentials = readCellValues(helper, local, 'local', 1);
bad = find(~(potentials >= 0), 1);
if ~isempty(bad)
  [node, entry] = entryOf(numValues, bad);
  error(id, 'local{%d}(%d) is %g: a potential must be >= 0 (its logarithm is taken).', ...
        node, entry, potentials(bad));
end
end
