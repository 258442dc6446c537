function checkCells(helper, name, cells, numNodes, along, what)
%CHECKCELLS  Error helper:name unless cells is a 1 x numNodes cell array of vectors.
%   numNodes = [] takes any number of cells. Each cell must have two
%   dimensions and one row (along = 2) or one column (along = 1), as
%   pottsAnneal wants its cells; what says what a cell holds, for the
%   message.
id = [helper ':' name];
if ~iscell(cells) || ndims(cells) ~= 2 || size(cells, 1) ~= 1 || ...
    (~isempty(numNodes) && size(cells, 2) ~= numNodes)
  if isempty(numNodes)
    wanted = '1 x num_nodes';
  else
    wanted = sprintf('1 x %d', numNodes);
  end
  error(id, '%s must be a %s cell array, one cell per node, not %s.', ...
        name, wanted, describeShape(cells));
end
bad = find(cellfun('ndims', cells) ~= 2 | cellfun('size', cells, 3 - along) ~= 1, 1);
if ~isempty(bad)
  error(id, '%s{%d} must be %s, not %s.', name, bad, what, describeShape(cells{bad}));
end
end
