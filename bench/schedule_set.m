function set = schedule_set()
%SCHEDULE_SET  The models on which pottsSchedule is compared with fixed schedules.
%   Each row: {kind, arguments of bench_model}. 2-label models have their
%   minimum from a minimum cut, the others from toulbar2.
set = {
  % 2 labels, grids: uniform and contrast-sensitive weights of several sizes
  'grid', {32, 2, {'uniform', 0.5}, 1}
  'grid', {32, 2, {'uniform', 1}, 2}
  'grid', {32, 2, {'uniform', 2}, 3}
  'grid', {32, 2, {'contrast', 1}, 4}
  'grid', {32, 2, {'contrast', 2}, 5}
  'grid', {32, 2, {'contrast', 4}, 6}
  'grid', {64, 2, {'uniform', 1}, 7}
  'grid', {64, 2, {'contrast', 2}, 8}
  % 3 to 8 labels, grids small enough for toulbar2
  'grid', {16, 3, {'uniform', 1}, 9}
  'grid', {16, 4, {'uniform', 1}, 10}
  'grid', {16, 8, {'uniform', 1}, 11}
  'grid', {16, 3, {'contrast', 2}, 12}
  'grid', {16, 4, {'contrast', 2}, 13}
  'grid', {16, 8, {'contrast', 2}, 14}
  'grid', {20, 4, {'uniform', 2}, 15}
  'grid', {20, 4, {'contrast', 4}, 16}
  'grid', {24, 3, {'uniform', 0.5}, 17}
  % sparse random graphs
  'random', {500, 2, 4, 1, 18}
  'random', {500, 2, 4, 3, 19}
  'random', {60, 3, 3, 1, 20}
  'random', {80, 4, 3, 2, 21}
};
end
