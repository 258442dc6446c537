% A 128 x 128 torus (four neighbours a node) of two labels, two stages of
% 200000 steps, on up to four threads ('Threads', 4): the call starts its
% team of threads and joins it before it returns. The arguments of one
% pottsAnneal call, and its options; exit_stress.py adds the call.
side = 128;
count = side * side;
index = reshape(1:count, side, side);
around = [reshape(circshift(index, 1, 1), [], 1), reshape(circshift(index, -1, 1), [], 1), ...
          reshape(circshift(index, 1, 2), [], 1), reshape(circshift(index, -1, 2), [], 1)];
adj = num2cell(around, 2)';
weights = repmat({0.6 * ones(1, 4)}, 1, count);
local = num2cell([mod(1:count, 7) / 7; 0.5 * ones(1, count)], 1);
temps = [1, 0.4];
burning = [200000, 200000];
options = {'Threads', 4};
