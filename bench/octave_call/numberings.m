function numberings(moduleDir, threads, cases, scale)
%NUMBERINGS  The same models numbered in different orders, on T threads against 1.
%   numberings(moduleDir) times, with the pottsAnneal module in moduleDir,
%   calls of 2 stages of 10^8 steps (temperatures 1 and 0.5, 'Seed' 1) with
%   'Threads', T against 'Threads', 1, all in one Octave process, on models
%   that are the same graph numbered in different orders:
%     grid-columns   the 1000 x 1000 grid as pottsGrid numbers it (column-major)
%     grid-tiles     the same grid numbered by tiles of 32 x 32 nodes, each
%                    tile's nodes one after another (column-major inside it),
%                    the tiles in a random order
%     grid-random    the same grid under a random permutation of its nodes
%     volume-own     the 128^3 volume, 6 neighbours, x fastest, then y, then z
%     volume-random  the same volume under a random permutation
%     mesh-delaunay  the Delaunay mesh of 10^6 random points in the unit
%                    square, the nodes in the order the points came
%     random-graph   10^6 nodes and about 2 x 10^6 random edges (mean degree 4)
%   Every model has 2 labels, local potentials drawn in (0.05, 1) and
%   weights in 16 levels, 0.25 + mod(7 i + 13 j, 16) / 16 of the edge's
%   lower and upper end (i < j) in the model's first numbering; a
%   renumbered model carries each edge's weight and each node's potentials
%   along, so it is the same model.
%
%   Each call is timed whole, best of two, the two thread counts taking
%   turns; the same call with no steps (the intake of the arguments, the
%   random start, the stage ends and the result; best of two) is taken off
%   both. The labels, min_energy and the stage record (but its threads row)
%   must be equal on both counts, or the function stops with an error.
%
%   Prints the module, the load before and after, a markdown table (case,
%   nodes, edges, T, 1-minute load at the case's start, seconds to build
%   the model, seconds of the call without steps, seconds on 1 thread and
%   on T threads without it, the speed-up, and the stage record's threads
%   row of the T-thread calls) and, per case, its speed-up over that of
%   grid-columns (volume-random: also over volume-own) when both ran.
%
%   threads: T, default min(8, nproc).
%   cases:   a cell array of case names to run (default all, {} too).
%   scale:   divides the steps of each stage (default 1): scale 10 or 100
%            for a quick look; the models stay the same size.
%
%   octave-cli --path matlab --path bench/octave_call \
%     --eval "numberings('build', 8, {'grid-columns', 'grid-random'}, 10)"
if nargin < 2 || isempty(threads)
  threads = min(8, nproc());
end
if nargin < 3 || isempty(cases)
  cases = {};
end
if nargin < 4 || isempty(scale)
  scale = 1;
end
if ischar(cases)
  cases = {cases};
end
allCases = numberingModel();   % the models are built in private/numberingModel.m
unknown = setdiff(cases, allCases);
if ~isempty(unknown)
  error('numberings: no case %s (the cases: %s)', strjoin(unknown, ', '), strjoin(allCases, ', '));
end
if isempty(cases)
  cases = allCases;
else
  cases = allCases(ismember(allCases, cases));   % always in the table's order
end
addpath(moduleDir);
if ~exist('pottsGrid', 'file')
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab'));
end

temp = [1 0.5];
steps = round(1e8 / scale) * [1 1];
counts = [1 threads];

printf('module %s; nproc %d (''overridable'' %d); T = %d\n', which('pottsAnneal'), nproc(), ...
       nproc('overridable'), threads);
printf('2 labels, 2 stages of %d steps (temperatures %s), ''Seed'' 1; best of two, without the call without steps\n', ...
       steps(1), mat2str(temp));
loadBefore = loadText();
printf('load before: %s\n', loadBefore);

rows = struct('name', {}, 'nodes', {}, 'edges', {}, 'load', {}, 'build', {}, 'empty', {}, ...
              'one', {}, 'many', {}, 'threadsRow', {});
shared = struct();   % edge lists and potentials kept for the renumberings of one model
for c = 1:numel(cases)
  name = cases{c};
  loadNow = loadAverage();
  started = tic;
  [adjMat, lambda, local, numEdges, shared] = numberingModel(name, shared, cases(c + 1:end));
  build = toc(started);
  numNodes = numel(adjMat);

  anneal = @(t, bt) pottsAnneal(adjMat, lambda, local, temp, bt, 'Seed', 1, 'Display', 'off', ...
                                'Threads', t);
  [empty, seconds, out, threadRows] = timeThreadCounts(anneal, counts, steps, threads, ...
                                                      ['numberings: ' name]);
  printf('%s: %d nodes, %d edges, built in %.1f s; min_energy %.4f; results equal\n', name, ...
         numNodes, numEdges, build, out{1}.min_energy);
  clear adjMat lambda local anneal out;

  row.name = name;
  row.nodes = numNodes;
  row.edges = numEdges;
  row.load = loadNow;
  row.build = build;
  row.empty = empty;
  row.one = seconds(1) - empty;
  row.many = seconds(2) - empty;
  row.threadsRow = strjoin(unique(cellfun(@(t) mat2str(t), threadRows{2}, 'UniformOutput', false), ...
                                  'stable'), ' / ');
  rows(end + 1) = row;
end
clear shared;
loadAfter = loadText();

printf('\n| case | nodes | edges | T | load | build s | no steps s | 1 thread s | T threads s | speed-up | threads row |\n');
printf('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n');
for r = rows
  printf('| %s | %d | %d | %d | %.2f | %.1f | %.3f | %.3f | %.3f | %.2f | %s |\n', r.name, r.nodes, ...
         r.edges, threads, r.load, r.build, r.empty, r.one, r.many, r.one / r.many, r.threadsRow);
end
printf('\n');
speedUp = @(r) r.one / r.many;
names = {rows.name};
if any(strcmp(names, 'grid-columns'))
  base = rows(strcmp(names, 'grid-columns'));
  for r = rows(~strcmp(names, 'grid-columns'))
    printf('%s: speed-up %.2f of grid-columns''s (%.2f against %.2f)\n', r.name, ...
           speedUp(r) / speedUp(base), speedUp(r), speedUp(base));
  end
end
if all(ismember({'volume-own', 'volume-random'}, names))
  own = rows(strcmp(names, 'volume-own'));
  shuffled = rows(strcmp(names, 'volume-random'));
  printf('volume-random: speed-up %.2f of volume-own''s (%.2f against %.2f)\n', ...
         speedUp(shuffled) / speedUp(own), speedUp(shuffled), speedUp(own));
end
printf('load before: %s\nload after:  %s\n', loadBefore, loadAfter);
end
