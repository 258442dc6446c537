function set = schedule_set()
%SCHEDULE_SET  The models on which pottsSchedule is compared with fixed schedules.
%   Each row: {kind, arguments of bench_model}. 2-label models have their
%   minimum from a minimum cut, the others from toulbar2. pottsSchedule's
%   rule was tuned on the same families with other seeds (1 to 21); these
%   models took no part in it.
set = {
  % 2 labels, grids: uniform and contrast-sensitive weights of several sizes
  'grid', {32, 2, {'uniform', 0.5}, 301}
  'grid', {32, 2, {'uniform', 1}, 302}
  'grid', {32, 2, {'uniform', 2}, 303}
  'grid', {32, 2, {'contrast', 1}, 304}
  'grid', {32, 2, {'contrast', 2}, 305}
  'grid', {32, 2, {'contrast', 4}, 306}
  'grid', {64, 2, {'uniform', 1}, 307}
  'grid', {64, 2, {'contrast', 2}, 308}
  % 3 to 8 labels, grids small enough for toulbar2
  'grid', {16, 3, {'uniform', 1}, 309}
  'grid', {16, 4, {'uniform', 1}, 310}
  'grid', {16, 8, {'uniform', 1}, 311}
  'grid', {16, 3, {'contrast', 2}, 312}
  'grid', {16, 4, {'contrast', 2}, 313}
  'grid', {16, 8, {'contrast', 2}, 314}
  'grid', {20, 4, {'uniform', 2}, 315}
  'grid', {20, 4, {'contrast', 4}, 316}
  'grid', {24, 3, {'uniform', 0.5}, 317}
  % sparse random graphs
  'random', {500, 2, 4, 1, 318}
  'random', {500, 2, 4, 3, 319}
  'random', {60, 3, 3, 1, 320}
  'random', {80, 4, 3, 2, 321}
};
end
