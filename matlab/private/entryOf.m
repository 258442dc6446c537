function [node, entry] = entryOf(lengths, flat)
%ENTRYOF  Which cell and which entry in it a position of the joined cells is.
ends = cumsum(lengths);
node = find(ends >= flat, 1);
entry = flat - ends(node) + lengths(node);
end
