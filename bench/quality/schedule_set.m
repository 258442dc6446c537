function set = schedule_set(which)
%SCHEDULE_SET  The models on which pottsSchedule is compared with fixed schedules.
%   Each row: {kind, arguments of bench_model, family}. 2-label models
%   with weights >= 0 have their minimum from a minimum cut, the others
%   from toulbar2. set = schedule_set() (or 'held-out') are the models of
%   the tables, with seeds 901 to 937; schedule_set('tuning') the same
%   families with seeds 1 to 37, 301 to 337 and 601 to 637, on which
%   pottsSchedule's rule is tuned (the second and the third were each the
%   tables' models for one earlier rule, and have served the tuning
%   since).
set = {
  % 2 labels, grids: uniform and contrast-sensitive weights of several sizes
  'grid', {32, 2, {'uniform', 0.5}, 301}, '2 labels, uniform grids'
  'grid', {32, 2, {'uniform', 1}, 302},   '2 labels, uniform grids'
  'grid', {32, 2, {'uniform', 2}, 303},   '2 labels, uniform grids'
  'grid', {32, 2, {'contrast', 1}, 304},  '2 labels, contrast grids'
  'grid', {32, 2, {'contrast', 2}, 305},  '2 labels, contrast grids'
  'grid', {32, 2, {'contrast', 4}, 306},  '2 labels, contrast grids'
  'grid', {64, 2, {'uniform', 1}, 307},   '2 labels, uniform grids'
  'grid', {64, 2, {'contrast', 2}, 308},  '2 labels, contrast grids'
  % 3 to 8 labels, grids small enough for toulbar2
  'grid', {16, 3, {'uniform', 1}, 309},   '3-8 labels, weights >= 0'
  'grid', {16, 4, {'uniform', 1}, 310},   '3-8 labels, weights >= 0'
  'grid', {16, 8, {'uniform', 1}, 311},   '3-8 labels, weights >= 0'
  'grid', {16, 3, {'contrast', 2}, 312},  '3-8 labels, weights >= 0'
  'grid', {16, 4, {'contrast', 2}, 313},  '3-8 labels, weights >= 0'
  'grid', {16, 8, {'contrast', 2}, 314},  '3-8 labels, weights >= 0'
  'grid', {20, 4, {'uniform', 2}, 315},   '3-8 labels, weights >= 0'
  'grid', {20, 4, {'contrast', 4}, 316},  '3-8 labels, weights >= 0'
  'grid', {24, 3, {'uniform', 0.5}, 317}, '3-8 labels, weights >= 0'
  % sparse random graphs
  'random', {500, 2, 4, 1, 318}, '2 labels, random graphs'
  'random', {500, 2, 4, 3, 319}, '2 labels, random graphs'
  'random', {60, 3, 3, 1, 320},  '3-8 labels, weights >= 0'
  'random', {80, 4, 3, 2, 321},  '3-8 labels, weights >= 0'
  % frustrated: weights of both signs, or all negative
  'glass', {'grid', 10, 2, 'mixed', 322},        'spin-glass grids, 2 labels, +-1'
  'glass', {'grid', 10, 2, 'mixed', 323},        'spin-glass grids, 2 labels, +-1'
  'glass', {'grid', 12, 2, 'mixed', 324},        'spin-glass grids, 2 labels, +-1'
  'glass', {'grid', 12, 2, 'mixed', 325},        'spin-glass grids, 2 labels, +-1'
  'glass', {'grid', 10, 3, 'mixed', 326},        'Potts glasses, 3-4 labels, +-1'
  'glass', {'grid', 10, 3, 'mixed', 327},        'Potts glasses, 3-4 labels, +-1'
  'glass', {'grid', 10, 4, 'mixed', 328},        'Potts glasses, 3-4 labels, +-1'
  'glass', {'grid', 10, 4, 'mixed', 329},        'Potts glasses, 3-4 labels, +-1'
  'glass', {'random', 70, 3, 'negative', 330},   'antiferromagnetic random graphs, 3 labels'
  'glass', {'random', 70, 3, 'negative', 331},   'antiferromagnetic random graphs, 3 labels'
  'glass', {'random', 100, 3, 'negative', 332},  'antiferromagnetic random graphs, 3 labels'
  'glass', {'random', 100, 3, 'negative', 333},  'antiferromagnetic random graphs, 3 labels'
  'glass', {'random', 120, 2, 'mixed', 334},     'mixed-sign random graphs, 2-3 labels'
  'glass', {'random', 120, 2, 'mixed', 335},     'mixed-sign random graphs, 2-3 labels'
  'glass', {'random', 80, 3, 'mixed', 336},      'mixed-sign random graphs, 2-3 labels'
  'glass', {'random', 80, 3, 'mixed', 337},      'mixed-sign random graphs, 2-3 labels'
};
if nargin > 0 && strcmp(which, 'tuning')
  set = [withSeeds(set, -300); set; withSeeds(set, 300)];
elseif nargin == 0 || strcmp(which, 'held-out')
  set = withSeeds(set, 600);
else
  error('schedule_set: unknown set %s', which);
end
end

function set = withSeeds(set, offset)
% The same models with each seed moved by offset.
for m = 1:size(set, 1)
  set{m, 2}{end} = set{m, 2}{end} + offset;
end
end
