function count = columnBlock()
%COLUMNBLOCK  How many nodes the helpers handle at a time: columns of a sparse W, pixels of an image.
%   A block's tables stay small beside the model and in the caches, and
%   Octave's sparse operations on a block of a large W run several times
%   faster than on the whole (comparing W with its transpose at 2.5 x 10^7
%   nodes: 0.44 s in blocks of 2^15 or 2^16 columns, 3.3 s in blocks of
%   2^18).
count = 2^15;
end
