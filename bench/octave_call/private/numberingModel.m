function [adjMat, lambda, local, numEdges, shared] = numberingModel(name, shared, later, labels)
%NUMBERINGMODEL  The models of numberings.m and two_builds.m, as pottsAnneal takes them.
%   names = numberingModel() lists the models' names, in numberings' order.
%   [adjMat, lambda, local, numEdges, shared] = numberingModel(name, shared,
%   later, labels) builds the model name with labels labels (default 2).
%   A renumbered model is made from its first numbering's edge list [i j w]
%   and potentials, which stay in shared (start with struct()) while a
%   case named in later still renumbers them; calls that share them give
%   the same labels.
if nargin == 0
  adjMat = {'grid-columns', 'grid-tiles', 'grid-random', 'volume-own', 'volume-random', ...
            'mesh-delaunay', 'random-graph'};
  return;
end
if nargin < 4 || isempty(labels)
  labels = 2;
end
levels = @(i, j) 0.25 + mod(7 * i + 13 * j, 16) / 16;
switch name
  case {'grid-columns', 'grid-tiles', 'grid-random'}
    side = 1000;
    if ~isfield(shared, 'grid')
      rand('state', 1);
      [adjMat, lambda, edges] = pottsGrid([side side], 4, levels);
      shared.grid = struct('edges', edges, 'local', 0.05 + 0.95 * rand(labels, side^2));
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
      shared.volume = struct('edges', edges, 'local', 0.05 + 0.95 * rand(labels, side^3));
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
    model.local = 0.05 + 0.95 * rand(labels, numNodes);
    p = [];
  case 'random-graph'
    numNodes = 1e6;
    rand('state', 7);
    ends = ceil(numNodes * rand(2e6, 2));
    ends = ends(ends(:, 1) ~= ends(:, 2), :);  % no self loops
    ends = unique(sort(ends, 2), 'rows');      % nor an edge twice
    model.edges = [ends, levels(ends(:, 1), ends(:, 2))];
    clear ends;
    model.local = 0.05 + 0.95 * rand(labels, numNodes);
    p = [];
  otherwise
    error('numberingModel: no model %s (the models: %s)', name, strjoin(numberingModel(), ', '));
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
