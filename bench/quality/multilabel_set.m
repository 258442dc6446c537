function set = multilabel_set()
%MULTILABEL_SET  The models of the multi-label quality table.
%   Each row: {arguments of bench_model('grid', ...), exact}: the minimum
%   of the small grids comes from toulbar2; the large one (exact false) is
%   measured against the best of several long runs.
set = {
  {24, 3, {'uniform', 1}, 101},  true
  {24, 3, {'contrast', 2}, 101}, true
  {24, 4, {'uniform', 1}, 101},  true
  {24, 4, {'contrast', 2}, 101}, true
  {20, 8, {'uniform', 1}, 101},  true
  {24, 8, {'contrast', 2}, 101}, true
  {128, 4, {'uniform', 1}, 101}, false
};
end
