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
allCases = {'grid-columns', 'grid-tiles', 'grid-random', 'volume-own', 'volume-random', ...
            'mesh-delaunay', 'random-graph'};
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
  [adjMat, lambda, local, numEdges, shared] = buildModel(name, shared, cases(c + 1:end));
  build = toc(started);
  numNodes = numel(adjMat);

  anneal = @(t, bt) pottsAnneal(adjMat, lambda, local, temp, bt, 'Seed', 1, 'Display', 'off', ...
                                'Threads', t);
  empty = Inf;
  [seconds, out] = deal(Inf(1, 2), cell(1, 2));
  threadRows = {};
  for r = 1:2
    started = tic;
    anneal(threads, [0 0]);
    empty = min(empty, toc(started));
    for k = 1:2
      started = tic;
      [best, energy, stages] = anneal(counts(k), steps);
      elapsed = toc(started);
      seconds(k) = min(seconds(k), elapsed);
      got = {best, energy, rmfield(stages, 'threads')};
      if isempty(out{k})
        out{k} = got;
      elseif ~isequal(out{k}, got)
        error('numberings: %s: two calls on %d threads with the same seed gave different results', ...
              name, counts(k));
      end
      if k == 2
        threadRows{end + 1} = stages.threads;
      end
    end
  end
  if ~isequal(out{1}, out{2})
    error(['numberings: %s: ''Threads'', %d and ''Threads'', 1 gave different results ' ...
           '(min_energy %.10g and %.10g, %d labels differ)'], name, threads, out{2}{2}, out{1}{2}, ...
          nnz(out{1}{1} ~= out{2}{1}));
  end
  printf('%s: %d nodes, %d edges, built in %.1f s; min_energy %.4f; results equal\n', name, ...
         numNodes, numEdges, build, out{1}{2});
  clear adjMat lambda local anneal best energy stages got out;

  row.name = name;
  row.nodes = numNodes;
  row.edges = numEdges;
  row.load = loadNow;
  row.build = build;
  row.empty = empty;
  row.one = seconds(1) - empty;
  row.many = seconds(2) - empty;
  row.threadsRow = strjoin(unique(cellfun(@(t) mat2str(t), threadRows, 'UniformOutput', false), 'stable'), ...
                           ' / ');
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

function [adjMat, lambda, local, numEdges, shared] = buildModel(name, shared, later)
% The case's model as pottsAnneal takes it. A renumbered model is made from
% its first numbering's edge list [i j w] and potentials, which stay in
% shared while a later case still renumbers them.
levels = @(i, j) 0.25 + mod(7 * i + 13 * j, 16) / 16;
switch name
  case {'grid-columns', 'grid-tiles', 'grid-random'}
    side = 1000;
    if ~isfield(shared, 'grid')
      rand('state', 1);
      [adjMat, lambda, edges] = pottsGrid([side side], 4, levels);
      shared.grid = struct('edges', edges, 'local', 0.05 + 0.95 * rand(2, side^2));
    end
    model = shared.grid;
    switch name
      case 'grid-columns'
        if ~exist('adjMat', 'var')
          [adjMat, lambda] = pottsGrid([side side], 4, levels);
        end
        p = [];
      case 'grid-tiles'
        p = tileNumbering(side, side, 32, 2);
      case 'grid-random'
        p = randomNumbering(side^2, 3);
    end
    if ~any(ismember(later, {'grid-tiles', 'grid-random'}))
      shared = rmfield(shared, 'grid');
    end
  case {'volume-own', 'volume-random'}
    side = 128;
    if ~isfield(shared, 'volume')
      rand('state', 4);
      % pottsGrid numbers a volume x fastest, then y, then z, its lists built
      % without a loop over nodes.
      [adjMat, lambda, edges] = pottsGrid([side side side], 6, levels);
      shared.volume = struct('edges', edges, 'local', 0.05 + 0.95 * rand(2, side^3));
    end
    model = shared.volume;
    if strcmp(name, 'volume-own')
      p = [];
    else
      clear adjMat lambda;
      p = randomNumbering(side^3, 5);
    end
    if ~any(strcmp(later, 'volume-random'))
      shared = rmfield(shared, 'volume');
    end
  case 'mesh-delaunay'
    numNodes = 1e6;
    rand('state', 6);
    x = rand(numNodes, 1);
    y = rand(numNodes, 1);
    triangles = delaunay(x, y);
    clear x y;
    ends = [triangles(:, [1 2]); triangles(:, [2 3]); triangles(:, [3 1])];
    clear triangles;
    ends = unique(sort(ends, 2), 'rows');      % each edge once, i < j
    model.edges = [ends, levels(ends(:, 1), ends(:, 2))];
    clear ends;
    model.local = 0.05 + 0.95 * rand(2, numNodes);
    p = [];
  case 'random-graph'
    numNodes = 1e6;
    rand('state', 7);
    ends = ceil(numNodes * rand(2e6, 2));
    ends = ends(ends(:, 1) ~= ends(:, 2), :);  % no self loops
    ends = unique(sort(ends, 2), 'rows');      % nor an edge twice
    model.edges = [ends, levels(ends(:, 1), ends(:, 2))];
    clear ends;
    model.local = 0.05 + 0.95 * rand(2, numNodes);
    p = [];
end
numEdges = size(model.edges, 1);
numNodes = size(model.local, 2);
if ~isempty(p)
  [adjMat, lambda, local] = renumber(model.edges, model.local, p);
else
  if ~exist('adjMat', 'var')
    [adjMat, lambda] = pottsGraph(model.edges, numNodes);
  end
  local = num2cell(model.local, 1);
end
end

function [adjMat, lambda, local] = renumber(edges, potentials, p)
% The model under the numbering p (p(i): the new number of old node i): each
% edge joins the new numbers of its ends with its weight, each node keeps
% its potentials. pottsGraph lists both ends of every edge, each node's
% neighbours in increasing order with their weights beside them.
numNodes = numel(p);
a = reshape(p(edges(:, 1)), [], 1);
b = reshape(p(edges(:, 2)), [], 1);
[adjMat, lambda] = pottsGraph([min(a, b), max(a, b), edges(:, 3)], numNodes);
moved = zeros(size(potentials));
moved(:, p) = potentials;
local = num2cell(moved, 1);
end

function p = tileNumbering(rows, cols, tile, seed)
% The new numbers of a rows x cols grid's nodes (column-major) numbered by
% tiles of tile x tile nodes, the tiles in a random order, each tile's
% nodes one after another in column-major order inside the tile. Edge tiles
% of a side that tile does not divide are smaller.
[r, c] = ndgrid(0:rows - 1, 0:cols - 1);
tilesDown = ceil(rows / tile);
tileOf = floor(r(:) / tile) + tilesDown * floor(c(:) / tile);
rand('state', seed);
[~, order] = sort(rand(tilesDown * ceil(cols / tile), 1));
place(order) = 0:numel(order) - 1;             % each tile's place in the new order
key = place(tileOf + 1).' * tile^2 + mod(c(:), tile) * tile + mod(r(:), tile);
[~, byKey] = sort(key);
p = zeros(1, rows * cols);
p(byKey) = 1:rows * cols;
end

function p = randomNumbering(numNodes, seed)
% A random permutation of 1 .. numNodes, the same for the same seed.
rand('state', seed);
[~, order] = sort(rand(1, numNodes));
p = zeros(1, numNodes);
p(order) = 1:numNodes;
end

function value = loadAverage()
% The 1-minute load average, NaN where /proc/loadavg cannot be read.
value = NaN;
fid = fopen('/proc/loadavg', 'r');
if fid >= 0
  value = fscanf(fid, '%f', 1);
  fclose(fid);
end
end

function text = loadText()
[status, text] = system('uptime');
if status ~= 0
  text = 'uptime failed';
end
text = strtrim(text);
end
