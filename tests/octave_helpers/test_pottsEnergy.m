% pottsEnergy against a loop over nodes and entries that follows the energy's
% definition term by term, on cases worked out by hand, and in the compact
% form against the cell form.
1;

function same = sameBits(a, b)
same = isequal(typecast(a, 'uint64'), typecast(b, 'uint64'));
end

function near = nearly(a, b)
% Equal within 1e-12 of b, or both NaN.
near = abs(a - b) <= 1e-12 * abs(b) || isequaln(a, b);
end

function message = messageOf(call)
message = '';
try
  call();
catch err
  message = err.message;
end
end

function energy = energyByLoop(adjMat, lambda, local, labels)
energy = 0;
for i = 1:numel(adjMat)
  energy = energy - log(local{i}(labels(i)));
  for k = 1:numel(adjMat{i})
    j = fix(adjMat{i}(k));
    if j > i && labels(i) ~= labels(j)
      energy = energy + lambda{i}(k);
    end
  end
end
end

function [localTerm, pairTerm] = termsByLoop(adjMat, lambda, local, labels)
% The two sums on their own, each in node order and list order: Octave sums
% a vector in that order too, so pottsEnergy must give the same bits.
localTerm = 0;
pairTerm = 0;
for i = 1:numel(adjMat)
  localTerm = localTerm - log(local{i}(labels(i)));
  for k = 1:numel(adjMat{i})
    j = fix(adjMat{i}(k));
    if j > i && labels(i) ~= labels(j)
      pairTerm = pairTerm + lambda{i}(k);
    end
  end
end
end

% Hand-worked: a path 1 - 2 - 3 with labels 1, 2, 2. Only edge {1, 2} is
% cut; its weight is taken from node 1's list (0.5), not node 2's (9).
adjMat = {2, [1 3], 2};
lambda = {0.5, [9 4], 4};
local = {[0.5; 0.25], [1; 0.5], [0.1; 1]};
expected = -(log(0.5) + log(0.5) + log(1)) + 0.5;
[energy, localTerm, pairTerm] = pottsEnergy(adjMat, lambda, local, [1 2 2]);
expect(abs(energy - expected) < 1e-12, 'path: energy %.15g, expected %.15g', energy, expected);
expect(abs(localTerm - 2 * log(2)) < 1e-12 && pairTerm == 0.5, 'path: the two terms are wrong');
% All labels equal: only the local terms.
energy = pottsEnergy(adjMat, lambda, local, [2 2 2]);
expect(abs(energy - -(log(0.25) + log(0.5) + log(1))) < 1e-12, 'path: uniform labelling wrong');
% Labels as a column, and neighbour numbers with fractions (2.9 is node 2).
energy = pottsEnergy({2.9, [1.2 3.7], 2}, lambda, local, [1; 2; 2]);
expect(abs(energy - expected) < 1e-12, 'path: fractional neighbours or column labels wrong');
% lambda that is not a 1 x num_nodes cell array: every weight 1.
notWeights = {[], 7, {1, 2}, {1; [1 1]; 1}};
for d = 1:numel(notWeights)
  energy = pottsEnergy(adjMat, notWeights{d}, local, [1 2 1]);
  expected = -(log(0.5) + log(0.5) + log(0.1)) + 2;
  expect(abs(energy - expected) < 1e-12, 'default weights for lambda case %d', d);
end
% A zero potential under the label: infinite energy.
energy = pottsEnergy({zeros(1, 0)}, {zeros(1, 0)}, {[0; 1]}, 1);
expect(energy == Inf, 'a label of potential 0 must give energy Inf');
% No nodes.
energy = pottsEnergy(cell(1, 0), cell(1, 0), cell(1, 0), zeros(1, 0));
expect(energy == 0, 'an empty model must have energy 0');

% Random graphs with unequal label counts, self-loops and edges whose two
% entries carry different weights. From trial 21 on, every node but one has
% label 1, so that few nodes own a cut edge.
rand('seed', 5);
for trial = 1:40
  numNodes = 1 + floor(rand * 30);
  adjMat = cell(1, numNodes);
  lambda = cell(1, numNodes);
  local = cell(1, numNodes);
  labels = zeros(1, numNodes);
  for i = 1:numNodes
    adjMat{i} = 1 + floor(rand(1, floor(rand * 5)) * numNodes) + 0.5 * rand;
    lambda{i} = 3 * rand(size(adjMat{i})) - 1;
    local{i} = rand(2 + floor(rand * 3), 1);
    labels(i) = 1 + floor(rand * numel(local{i}));
  end
  if trial > 20
    labels(:) = 1;
    labels(1 + floor(rand * numNodes)) = 2;
  end
  energy = pottsEnergy(adjMat, lambda, local, labels);
  expected = energyByLoop(adjMat, lambda, local, labels);
  expect(abs(energy - expected) <= 1e-12 * max(1, abs(expected)), ...
         'random graph %d: energy %.15g, loop %.15g', trial, energy, expected);
  [energy, localTerm, pairTerm] = pottsEnergy(adjMat, lambda, local, labels);
  [expectLocal, expectPair] = termsByLoop(adjMat, lambda, local, labels);
  expect(localTerm == expectLocal && pairTerm == expectPair, ...
         'random graph %d: the terms differ from the loop''s in their last bits', trial);
  % The energy is pottsAnneal's, which adds the terms node by node.
  [~, ~, stages] = pottsAnneal(adjMat, lambda, local, 1, 0, 'InitialLabels', labels, 'Display', 'off');
  expect(energy == stages.energy, 'random graph %d: not pottsAnneal''s energy bit for bit', trial);
end

% A grid built by the helpers, at the size of a real image.
img = rand(100, 150) > 0.5;
[adjMat, lambda] = pottsGrid(size(img), 8, 0.7);
local = pottsGaussianLocal(img + 0.3 * randn(size(img)), [0 1], 0.3);
labels = 1 + img(:).';
energy = pottsEnergy(adjMat, lambda, local, labels);
expected = energyByLoop(adjMat, lambda, local, labels);
expect(abs(energy - expected) <= 1e-9 * abs(expected), ...
       '100 x 150 grid: energy %.15g, loop %.15g', energy, expected);
% A labelling with few boundaries (few nodes own a cut edge, so only their
% weight lists are read), with weights that differ per edge.
[adjMat, lambda] = pottsGrid(size(img), 8, @(i, j) 0.5 + mod(i .* j, 7) / 3);
labels = ones(size(img));
labels(20:40, 30:70) = 2;
labels(60, 100) = 2;
labels = labels(:).';
energy = pottsEnergy(adjMat, lambda, local, labels);
expected = energyByLoop(adjMat, lambda, local, labels);
expect(abs(energy - expected) <= 1e-9 * abs(expected), ...
       '100 x 150 grid, two regions: energy %.15g, loop %.15g', energy, expected);

% Cells of different classes are read as their values, each on its own
% (joining int8 with double would round the doubles).
adjMat = {int8(2), [1.5 3], single(2)};
lambda = {int8(3), [0.25 0.5], single(0.5)};
local = {uint8([2; 1]), [0.5; 0.25], single([0.5; 1])};
labels = int32([2 1 2]);
expected = energyByLoop({2, [1 3], 2}, {3, [0.25 0.5], 0.5}, {[2; 1], [0.5; 0.25], [0.5; 1]}, ...
                        [2 1 2]);
energy = pottsEnergy(adjMat, lambda, local, labels);
expect(abs(energy - expected) < 1e-12, 'mixed classes: energy %.15g, loop %.15g', energy, expected);

adjMat = {2, [1 3], 2};
lambda = {0.5, [9 4], 4};
local = {[0.5; 0.25], [1; 0.5], [0.1; 1]};
badCalls = {
  @() pottsEnergy(adjMat, lambda, local),                    'pottsEnergy:nargin', 'three arguments'
  @() pottsEnergy(adjMat.', lambda, local, [1 1 1]),         'pottsEnergy:adjMat', 'adjMat a column'
  @() pottsEnergy([2 1 2], lambda, local, [1 1 1]),          'pottsEnergy:adjMat', 'adjMat numeric'
  @() pottsEnergy({2, [1; 3], 2}, lambda, local, [1 1 1]),   'pottsEnergy:adjMat', 'a neighbour column'
  @() pottsEnergy({4, [1 3], 2}, lambda, local, [1 1 1]),    'pottsEnergy:adjMat', 'neighbour 4 of 3'
  @() pottsEnergy({0.5, [1 3], 2}, lambda, local, [1 1 1]),  'pottsEnergy:adjMat', 'neighbour 0.5'
  @() pottsEnergy(adjMat, lambda, local(1:2), [1 1 1]),      'pottsEnergy:local',  'local too short'
  @() pottsEnergy(adjMat, lambda, {[1 1], [1; 1], [1; 1]}, [1 1 1]), 'pottsEnergy:local', 'a local row'
  @() pottsEnergy(adjMat, {1, 2, 3}, local, [1 1 1]),        'pottsEnergy:lambda', 'a weight too few'
  @() pottsEnergy(adjMat, {1, [9; 4], 4}, local, [1 1 1]),   'pottsEnergy:lambda', 'a weight column'
  @() pottsEnergy(adjMat, lambda, local, [1 1]),             'pottsEnergy:labels', 'two labels for three nodes'
  @() pottsEnergy(adjMat, lambda, local, [1 3 1]),           'pottsEnergy:labels', 'label 3 of 2'
  @() pottsEnergy(adjMat, lambda, local, [0 1 1]),           'pottsEnergy:labels', 'label 0'
  @() pottsEnergy(adjMat, lambda, local, [1 1.5 1]),         'pottsEnergy:labels', 'label 1.5'
};
for c = 1:size(badCalls, 1)
  expectError(badCalls{c, 1}, badCalls{c, 2}, badCalls{c, 3});
end

% Every malformed model is an error that names the argument, and every odd
% model that pottsAnneal takes has the energy of the plain one it stands for.
checkModelCases('pottsEnergy', @(adjMat, lambda, local) ...
                pottsEnergy(adjMat, lambda, local, 1 + mod(1:numel(adjMat), 2)), false);
badCalls = {
  @() pottsEnergy(adjMat, lambda, local, [1 2i 1]),         'pottsEnergy:labels',  'complex labels',  {'labels', 'real, full numeric'}
  @() pottsEnergy(adjMat, lambda, local, [true true true]), 'pottsEnergy:labels',  'logical labels',  {'labels', 'real, full numeric'}
  @() pottsEnergy(adjMat, lambda, local, {1, 1, 1}),        'pottsEnergy:labels',  'labels in cells', {'labels', 'real, full numeric'}
  @() pottsEnergy(adjMat, lambda, local, [1 NaN 1]),        'pottsEnergy:labels',  'a NaN label',     {'labels(2)', 'NaN'}
  @() pottsEnergy(adjMat, lambda, local, [1 1 Inf]),        'pottsEnergy:labels',  'an infinite label', {'labels(3)', 'Inf'}
  @() pottsEnergy(adjMat, lambda, local, [1 3 1]),          'pottsEnergy:labels',  'label 3 of 2',    {'labels(2)', '1..2'}
  @() pottsEnergy(adjMat, lambda, local, [1 1 1 1]),        'pottsEnergy:labels',  'four labels for three nodes', {'vector of 3 labels'}
  @() pottsEnergy(adjMat, lambda, local, [1 1 1], 2),       'pottsEnergy:nargin',  'five arguments',  {'four arguments'}
  @() outputsOf(@pottsEnergy, 4, adjMat, lambda, local, [1 1 1]), 'pottsEnergy:nargout', 'four outputs', {'at most 3'}
};
expectErrors(badCalls);
sameCalls = {
  @() pottsEnergy(adjMat, lambda, local, int8([1 2 2])),     @() pottsEnergy(adjMat, lambda, local, [1 2 2]), 'int8 labels'
  @() pottsEnergy(adjMat, lambda, local, sparse([1 2 2])),   @() pottsEnergy(adjMat, lambda, local, [1 2 2]), 'sparse labels'
  @() pottsEnergy(adjMat, lambda, local, reshape([1 2 2], 1, 1, 3)), @() pottsEnergy(adjMat, lambda, local, [1 2 2]), 'N-d labels'
  @() pottsEnergy(adjMat, lambda, {[1; 0], [1; 0.5], [Inf; 1]}, [1 1 1]), @() -Inf, 'an infinite potential: energy -Inf'
};
expectSame(sameCalls);

% The compact form (a sparse W, lambda [], local a K x N matrix or the
% cells) against the same model in the cell form: the energy the same bits
% (pottsAnneal's), the two terms within 1e-12.
models = compactModels();
rand('seed', 12);
for m = 1:size(models, 1)
  [W, P, description] = models{m, :};
  [cellAdj, cellLambda] = pottsGraph(W);
  cellLocal = num2cell(P, 1);
  numNodes = size(W, 1);
  [~, perNode] = max(P, [], 1);
  labellings = {ones(1, numNodes), perNode, 1 + floor(size(P, 1) * rand(1, numNodes))};
  for l = 1:numel(labellings)
    labels = labellings{l};
    [energy, localTerm, pairTerm] = pottsEnergy(cellAdj, cellLambda, cellLocal, labels);
    forms = {P, cellLocal};
    for f = 1:numel(forms)
      [e, lt, pt] = pottsEnergy(W, [], forms{f}, labels);
      expect(sameBits(e, energy) && sameBits(pottsEnergy(W, [], forms{f}, labels), energy), ...
             '%s, labelling %d, local form %d: energy %.17g, the cell form''s %.17g', ...
             description, l, f, e, energy);
      expect(nearly(lt, localTerm) && nearly(pt, pairTerm), ...
             '%s, labelling %d, local form %d: the terms %.17g, %.17g, the cell form''s %.17g, %.17g', ...
             description, l, f, lt, pt, localTerm, pairTerm);
    end
  end
end
% A model of more nodes than pottsEnergy sums at a time (2^15), random and
% smooth labels.
img = kron([0 1; 1 0], ones(150, 125)) + 0.4 * randn(300, 250);
weightOf = @(i, j) 2 * exp(-(img(i) - img(j)).^2 / 0.5) - 0.3;
[cellAdj, cellLambda] = pottsGrid(size(img), 8, weightOf);
[W, ~] = pottsGrid(size(img), 8, weightOf, 'Form', 'sparse');
[cellLocal, P] = pottsGaussianLocal(img, [0 1], 0.4);
labellings = {1 + floor(2 * rand(1, numel(img))), 1 + (img(:).' > 0.5)};
for l = 1:numel(labellings)
  [energy, localTerm, pairTerm] = pottsEnergy(cellAdj, cellLambda, cellLocal, labellings{l});
  [e, lt, pt] = pottsEnergy(W, [], P, labellings{l});
  expect(sameBits(e, energy) && nearly(lt, localTerm) && nearly(pt, pairTerm), ...
         '300 x 250 grid, labelling %d: energy %.17g, the cell form''s %.17g', l, e, energy);
end
clear cellAdj cellLambda cellLocal
% Cells of unequal lengths with a sparse W.
W = sparse([1 2 2 3], [2 1 3 2], [0.5 0.5 4 4], 3, 3);
unequal = {[0.5; 0.25], [1; 0.5; 0.2], 1};
expect(sameBits(pottsEnergy(W, [], unequal, [2 3 1]), pottsEnergy({2, [1 3], 2}, {0.5, [0.5 4], 4}, unequal, [2 3 1])), ...
       'a sparse W with cells of unequal lengths: not the cell form''s energy');
P = [0.5 1 0.1; 0.25 0.5 1];
sameCalls = {
  @() pottsEnergy(W, [], P, int8([1 2 2])),     @() pottsEnergy(W, [], P, [1 2 2]), 'compact, int8 labels'
  @() pottsEnergy(W, [], P, [1; 2; 2]),         @() pottsEnergy(W, [], P, [1 2 2]), 'compact, labels as a column'
  @() pottsEnergy(W, [], P, sparse([1 2 2])),   @() pottsEnergy(W, [], P, [1 2 2]), 'compact, sparse labels'
  @() pottsEnergy(W, [], P, reshape([1 2 2], 1, 1, 3)), @() pottsEnergy(W, [], P, [1 2 2]), 'compact, N-d labels'
  @() pottsEnergy(sparse(0, 0), [], zeros(0, 0), zeros(1, 0)), @() 0,                      'compact, no nodes and P []'
};
expectSame(sameCalls);

% Every malformed compact model is an error that names the argument.
bad = malformedCompactModels();
for c = 1:size(bad, 1)
  [badW, badLambda, badLocal, argument, fragments, description] = bad{c, :};
  expectError(@() pottsEnergy(badW, badLambda, badLocal, ones(1, size(badW, 1))), ...
              ['pottsEnergy:' argument], ['pottsEnergy, ' description], fragments);
end
% Bad labels: with P the same messages as pottsAnneal's with the cells.
badLabels = {
  [1 1],               {'vector of 3 labels'},                     'two labels for three nodes'
  [1 3 1],             {'labels(2) must be a label in 1..2'},      'label 3 of 2'
  [7 1.5 1],           {'labels(1)', '1..2'},                      'the first bad label first'
  [0 1 1],             {'labels(1)', '1..2'},                      'label 0'
  [1 1.5 1],           {'labels(2) must be a whole number'},       'label 1.5'
  [1 NaN 1],           {'labels(2)', 'NaN'},                       'a NaN label'
  [1 1 -Inf],          {'labels(3)', 'Inf'},                       'an infinite label'
  [true true true],    {'labels', 'real, full numeric'},           'logical labels'
  {1, 1, 1},           {'labels', 'real, full numeric'},           'labels in cells'
  [1 2i 1],            {'labels', 'real, full numeric'},           'complex labels'
  'abc',               {'labels', 'real, full numeric'},           'labels as text'
};
for c = 1:size(badLabels, 1)
  [labels, fragments, description] = badLabels{c, :};
  expectError(@() pottsEnergy(W, [], P, labels), 'pottsEnergy:labels', ['compact, ' description], fragments);
  expectError(@() pottsEnergy(W, [], num2cell(P, 1), labels), 'pottsEnergy:labels', ...
              ['compact with cells, ' description], fragments);
  expect(strcmp(messageOf(@() pottsEnergy(W, [], P, labels)), ...
                messageOf(@() pottsEnergy({2, [1 3], 2}, {0.5, [0.5 4], 4}, num2cell(P, 1), labels))), ...
         'compact, %s: not pottsAnneal''s message', description);
end

finishTests('pottsEnergy');
