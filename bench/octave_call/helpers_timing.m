% Times of the helpers in matlab/ at a million nodes, best of three runs,
% against joining the million neighbour lists once ([adjMat{:}]), measured
% in the same run: that join is the least any reader of the lists pays.
%
%   octave-cli --path matlab bench/octave_call/helpers_timing.m
if ~exist('pottsGraph', 'file')
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab'));
end
addpath(fileparts(mfilename('fullpath')));  % bestOfThree
rand('seed', 1);

% A random graph: 10^6 nodes, 2 x 10^6 distinct edges, random directions.
numNodes = 1e6;
numEdges = 2e6;
i = randi(numNodes, 3 * numEdges, 1);
j = randi(numNodes, 3 * numEdges, 1);
keep = i ~= j;
i = i(keep);
j = j(keep);
[~, first] = unique(min(i, j) * (numNodes + 1) + max(i, j), 'first');
first = sort(first(1:numEdges));
edges = [i(first), j(first), rand(numEdges, 1)];
W = sparse(edges(:, 1), edges(:, 2), edges(:, 3), numNodes, numNodes);
W = W + W.';
graphAdj = pottsGraph(edges, numNodes);

[gridAdj, gridLambda] = pottsGrid([1000 1000], 4, @(i, j) 0.5 + rand(size(i)));
local = pottsGaussianLocal(rand(1000), [0 1/3 2/3 1], 0.4);
randomLabels = 1 + floor(4 * rand(1, 1e6));
regions = kron(1 + mod(reshape(1:100, 10, 10), 4), ones(100));
regions = regions(:).';

rows = {
  'join adjMat of the random graph ([adjMat{:}])', @() [graphAdj{:}]
  'pottsGraph(edges, N), random graph',            @() pottsGraph(edges, numNodes)
  'pottsGraph(W), random graph, sparse W',         @() pottsGraph(W)
  'join adjMat of the grid ([adjMat{:}])',         @() [gridAdj{:}]
  'pottsEnergy, grid, 100 x 100 regions',          @() pottsEnergy(gridAdj, gridLambda, local, regions)
  'pottsEnergy, grid, random labels',              @() pottsEnergy(gridAdj, gridLambda, local, randomLabels)
};
fprintf('| operation (10^6 nodes) | s | x join |\n|---|---:|---:|\n');
for r = 1:size(rows, 1)
  seconds = bestOfThree(rows{r, 2});
  if strncmp(rows{r, 1}, 'join', 4)
    join = seconds;
  end
  fprintf('| %s | %.3f | %.1f |\n', rows{r, 1}, seconds, seconds / join);
end
