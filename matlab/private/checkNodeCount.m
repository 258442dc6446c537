function checkNodeCount(helper, id, numNodes, what)
%CHECKNODECOUNT  Error helper:id when a model would have more nodes than pottsAnneal takes.
%   pottsAnneal counts nodes in 32-bit signed integers; checked before any
%   table of that size is made.
limit = 2^31 - 1;
if numNodes > limit
  error([helper ':' id], '%s makes %.17g nodes, more than pottsAnneal takes (2^31 - 1).', ...
        what, numNodes);
end
end
