function models = compactModels()
%COMPACTMODELS  Models in the compact form: rows {W, P, description}.
%   W is a sparse symmetric weight matrix with a zero diagonal, P the K x N
%   matrix of potentials. The same model in the cell form is
%   pottsGraph(W) with num2cell(P, 1): a helper must give the same results
%   for both. Built here from plain triplets, not by the helpers.
state = rand('seed');
rand('seed', 9);
restore = onCleanup(@() rand('seed', state));
symmetric = @(i, j, w, n) sparse([i(:); j(:)], [j(:); i(:)], [w(:); w(:)], n, n);

% A random graph of 40 nodes with weights of both signs and isolated nodes.
pairs = nchoosek(1:34, 2);
pairs = pairs(rand(size(pairs, 1), 1) < 0.15, :);
randomGraph = symmetric(pairs(:, 1), pairs(:, 2), round(600 * rand(size(pairs, 1), 1) - 200) / 100, 40);
% A 12 x 15 grid, 8 neighbours, weights that differ per edge.
[r, c] = ndgrid(1:12, 1:15);
node = reshape(1:180, 12, 15);
steps = [1 0; 0 1; 1 1; 1 -1];
i = [];
j = [];
for s = 1:size(steps, 1)
  inside = r + steps(s, 1) <= 12 & c + steps(s, 2) >= 1 & c + steps(s, 2) <= 15;
  i = [i; node(inside)];
  j = [j; node(inside) + steps(s, 1) + 12 * steps(s, 2)];
end
grid = symmetric(i, j, 0.5 + mod(i .* j, 7) / 3, 180);
% A ring of 7 nodes, weights 1 (a 0.5 local preference).
ring = symmetric(1:7, [2:7 1], ones(1, 7), 7);

models = {
  symmetric([1 2], [2 3], [0.5 4], 3),     [0.5 1 0.1; 0.25 0.5 1],                  'a path of 3 nodes'
  randomGraph,                             0.001 + rand(3, 40),                      'a random graph, weights of both signs'
  grid,                                    rand(4, 180) .^ 3,                        'a 12 x 15 grid, 8 neighbours'
  -grid,                                   0.2 + rand(3, 180),                       'the grid antiferromagnetic, 3 labels'
  ring,                                    [ones(1, 7); 0.5 * ones(1, 7)],           'a ring, two labels'
  ring,                                    ones(1, 7),                               'one label'
  ring,                                    [1 0 1 1 1 1 1; 0.5 1 Inf 0.5 0.5 0.5 0.5], 'potentials 0 and Inf'
  sparse(1, 1),                            [0.2; 0.8],                               'one node'
  sparse(5, 5),                            rand(2, 5),                               'no edges'
  sparse(0, 0),                            zeros(3, 0),                              'no nodes'
};
end
