% pottsSchedule: the form of the rows it returns, the temperatures against
% a loop over the moves, its options, the split of large budgets, the
% compact form against the cell form, and every error.
1;

function rises = pairRisesByLoop(adjMat, lambda, labels, numValues)
% The coupling part of every single-site move that raises it, node by node.
rises = [];
for i = 1:numel(adjMat)
  for v = 1:numValues(i)
    if v == labels(i)
      continue;
    end
    change = 0;
    for k = 1:numel(adjMat{i})
      j = adjMat{i}(k);
      change = change + lambda{i}(k) * ((labels(j) ~= v) - (labels(j) ~= labels(i)));
    end
    if change > 0
      rises(end + 1) = change;
    end
  end
end
end

rand('seed', 11);
randn('seed', 11);
img = kron([0 0.5 1; 1 0.5 0], ones(8, 7)) + 0.3 * randn(16, 21);
numNodes = numel(img);
[adjMat, lambda] = pottsGrid(size(img), 4, 1.5);
[local, potentials] = pottsGaussianLocal(img, [0 0.5 1], 0.3);
[~, perNodeBest] = max(potentials, [], 1);

% The rows: 1 x S doubles, S the default stage count, the last stage at
% 0.01, a geometric ladder before it, and the budget spread exactly.
sweeps = 50;
[temp, burning_time] = pottsSchedule(adjMat, lambda, local, sweeps);
stages = round(3 * sqrt(sweeps));
expect(isa(temp, 'double') && isa(burning_time, 'double'), 'the rows must be doubles');
expect(isequal(size(temp), [1 stages]) && isequal(size(burning_time), [1 stages]), ...
       'expected two 1 x %d rows, got %s and %s', stages, mat2str(size(temp)), ...
       mat2str(size(burning_time)));
expect(all(temp >= 0.01) && temp(end) == 0.01, 'temperatures must be >= 0.01 and end at 0.01');
ratios = temp(2:end-1) ./ temp(1:end-2);
expect(all(ratios < 1) && max(abs(ratios - ratios(1))) < 1e-12, ...
       'the temperatures before the last must fall geometrically');
expect(sum(burning_time) == sweeps * numNodes, 'the steps must add up to sweeps * num_nodes');
expect(all(burning_time == fix(burning_time)) && max(burning_time) - min(burning_time) <= 1, ...
       'the steps must be whole numbers shared equally');

% The last temperature of the ladder against the coupling changes of every
% move from the per-node best labelling, a tenth of the way up, accepted
% with probability 0.001; the first is a median coupling change (on this
% grid a multiple of the weight, 1 to 4 of them) accepted with the default
% start acceptance at 50 sweeps, 0.3 + 0.2 * (log10(50) - 1).
rises = sort(pairRisesByLoop(adjMat, lambda, perNodeBest, 3 * ones(1, numNodes)));
expectedLast = max(0.01, rises(ceil(0.1 * numel(rises))) / log(1000));
expect(abs(temp(end-1) - expectedLast) < 1e-12 * expectedLast, ...
       'last ladder temperature %.15g, expected %.15g', temp(end-1), expectedLast);
startAcceptance = 0.3 + 0.2 * (log10(50) - 1);
multiple = temp(1) * log(1 / startAcceptance) / 1.5;
expect(abs(multiple - round(multiple)) < 1e-9 && any(round(multiple) == 1:4), ...
       'the first temperature %.15g is not a median coupling change over log(1 / %g)', ...
       temp(1), startAcceptance);

% The schedule follows the weights: three times the weights, three times
% every temperature above 0.01. lambda = [] means every weight 1.
[hotter, steps3] = pottsSchedule(adjMat, cellfun(@(w) 3 * w, lambda, 'UniformOutput', false), ...
                                 local, sweeps);
expect(max(abs(hotter(1:end-1) - 3 * temp(1:end-1)) ./ temp(1:end-1)) < 1e-12 && ...
       isequal(steps3, burning_time), 'weights times 3 must give temperatures times 3');
ones1 = cellfun(@(w) ones(size(w)), lambda, 'UniformOutput', false);
[byOnes, stepsOnes] = pottsSchedule(adjMat, ones1, local, sweeps);
[byEmpty, stepsEmpty] = pottsSchedule(adjMat, [], local, sweeps);
expect(isequal(byOnes, byEmpty) && isequal(stepsOnes, stepsEmpty), ...
       'lambda = [] must give the schedule of weights 1');
% Every lambda that pottsAnneal replaces by weights 1 (with its warning)
% means weights 1 here, without a warning.
uniformForms = {5, lambda(1:end-1), lambda.', 'weights', {}, ones(1, numNodes)};
for f = 1:numel(uniformForms)
  lastwarn('');
  [t, b] = pottsSchedule(adjMat, uniformForms{f}, local, sweeps);
  expect(isequal(t, byEmpty) && isequal(b, stepsEmpty) && isempty(lastwarn()), ...
         'lambda form %d must mean every weight 1, silently', f);
end
% Integer and single arguments are read as their values.
[fromInts, stepsInts] = pottsSchedule(cellfun(@int32, adjMat, 'UniformOutput', false), ...
                                      cellfun(@single, ones1, 'UniformOutput', false), local, int8(50));
expect(isequal(fromInts, byOnes) && isequal(stepsInts, stepsOnes), ...
       'integer node numbers, single weights or an integer budget change the schedule');
% Each cell is read in its own class, as pottsAnneal reads it: one integer
% cell among doubles must not saturate the others' values.
mixedAdj = {2, [1 3], 2};
mixedLambda = {1, [1 1000], 1000};
mixedLocal = {[1; 2], [200; 300], [3; 1]};
asDoubles = pottsSchedule(mixedAdj, mixedLambda, mixedLocal, 100, 'Stages', 4);
mixedLocal{1} = int8(mixedLocal{1});
mixedLambda{1} = int8(mixedLambda{1});
mixedAdj{1} = uint8(mixedAdj{1});
expect(isequal(pottsSchedule(mixedAdj, mixedLambda, mixedLocal, 100, 'Stages', 4), asDoubles), ...
       'an integer cell among double cells changes the schedule');

% Options: the stage count (names in any case), the two acceptances.
cases = {
  % options                         stages  first factor  last factor
  {'Stages', 7},                         7,   1,                  1
  {'stages', 3},                         3,   1,                  1
  {'StartAcceptance', 0.8},         stages,   log(1 / startAcceptance) / log(1.25), 1
  {'FinalAcceptance', 0.01},        stages,   1,                  log(1000) / log(100)
};
for c = 1:size(cases, 1)
  [t, b] = pottsSchedule(adjMat, lambda, local, sweeps, cases{c, 1}{:});
  label = strjoin(cellfun(@num2str, cases{c, 1}, 'UniformOutput', false), ' ');
  expect(numel(t) == cases{c, 2} && numel(b) == cases{c, 2} && sum(b) == sweeps * numNodes, ...
         '%s: %d stages, expected %d', label, numel(t), cases{c, 2});
  expect(abs(t(1) - cases{c, 3} * temp(1)) < 1e-12 * temp(1) && t(end) == 0.01, ...
         '%s: first temperature %.15g, expected %.15g', label, t(1), cases{c, 3} * temp(1));
  if numel(t) > 2
    expect(abs(t(end-1) - cases{c, 4} * temp(end-1)) < 1e-12 * temp(end-1), ...
           '%s: last ladder temperature %.15g', label, t(end-1));
  end
end
% The budget sets the start acceptance (0.3 up to 10 sweeps, 0.5 from 100)
% and whether a stage at 0.01 follows the ladder (two sweeps a stage or more).
budgetCases = {
  % sweeps  start acceptance  stage at 0.01
  5,        0.3,              false
  10,       0.3,              false
  30,       0.3 + 0.2 * log10(3), false
  100,      0.5,              true
  1000,     0.5,              true
};
for c = 1:size(budgetCases, 1)
  [t, b] = pottsSchedule(adjMat, lambda, local, budgetCases{c, 1});
  expectedFirst = temp(1) * log(1 / startAcceptance) / log(1 / budgetCases{c, 2});
  expect(abs(t(1) - expectedFirst) < 1e-12 * expectedFirst, '%d sweeps: first temperature %.15g, expected %.15g', ...
         budgetCases{c, 1}, t(1), expectedFirst);
  ladderEnd = t(end - budgetCases{c, 3});
  expect(abs(ladderEnd - expectedLast) < 1e-12 * expectedLast && (t(end) == 0.01) == budgetCases{c, 3}, ...
         '%d sweeps: the ladder ends at %.15g, then %.15g', budgetCases{c, 1}, ladderEnd, t(end));
end

% The kind of model sets the end of the ladder: two labels with weights
% >= 0 end colder the longer the run (0.001 up to 10 sweeps, 10^-3.5 at
% 100, 1e-6 from 1000, log-linear between); a negative weight ends it at
% 3e-4 whatever the budget or the label count, but no colder than a tenth
% of the median |weight| unless FinalAcceptance is given; more labels keep
% 0.001.
twoLocal = pottsGaussianLocal(img, [0 1], 0.3);
[~, twoBest] = max(reshape(cell2mat(twoLocal), 2, []), [], 1);
[~, ~, gridEdges] = pottsGrid(size(img), 4, 1.5);
signedEdges = gridEdges;
signedEdges(1, 3) = -1.5;
% Two in five edges weak: the lower tenth of the rises comes from them,
% while the median |weight| stays 1.5, so the floor decides.
weakEdges = signedEdges;
weakEdges(mod(1:size(weakEdges, 1), 5) >= 3, 3) = 0.25;
% (pottsGraph lists each node's neighbours in increasing order, so its
% weights go with its own neighbour lists.)
[graphAdj, signedLambda] = pottsGraph(signedEdges, numNodes);
[~, weakLambda] = pottsGraph(weakEdges, numNodes);
[~, graphLambda] = pottsGraph(gridEdges, numNodes);
endCases = {
  % labels  weights        sweeps  options                    final acceptance  floor
  2,        graphLambda,   5,      {},                        1e-3,             0
  2,        graphLambda,   10,     {},                        1e-3,             0
  2,        graphLambda,   30,     {},                        10 ^ (-3 - 0.5 * log10(3)), 0
  2,        graphLambda,   100,    {},                        10 ^ -3.5,        0
  2,        graphLambda,   300,    {},                        10 ^ (-3.5 - 2.5 * log10(3)), 0
  2,        graphLambda,   1000,   {},                        1e-6,             0
  2,        graphLambda,   1e5,    {},                        1e-6,             0
  2,        signedLambda,  10,     {},                        3e-4,             0.15
  2,        signedLambda,  1000,   {},                        3e-4,             0.15
  3,        signedLambda,  1000,   {},                        3e-4,             0.15
  3,        weakLambda,    100,    {},                        3e-4,             0.15
  3,        weakLambda,    100,    {'FinalAcceptance', 3e-4}, 3e-4,             0
  3,        graphLambda,   1000,   {},                        1e-3,             0
};
for c = 1:size(endCases, 1)
  [values, caseLambda, budget, options, final, floor] = endCases{c, :};
  caseLocal = local;
  caseBest = perNodeBest;
  if values == 2
    caseLocal = twoLocal;
    caseBest = twoBest;
  end
  t = pottsSchedule(graphAdj, caseLambda, caseLocal, budget, options{:});
  caseRises = sort(pairRisesByLoop(graphAdj, caseLambda, caseBest, values * ones(1, numNodes)));
  expectedEnd = max([0.01, caseRises(ceil(0.1 * numel(caseRises))) / log(1 / final), floor]);
  ladderEnd = t(end - (budget >= 2 * numel(t)));
  expect(abs(ladderEnd - expectedEnd) < 1e-12 * expectedEnd, ...
         'case %d (%d labels, %g sweeps): the ladder ends at %.15g, expected %.15g', ...
         c, values, budget, ladderEnd, expectedEnd);
end
weakRises = sort(pairRisesByLoop(graphAdj, weakLambda, perNodeBest, 3 * ones(1, numNodes)));
expect(weakRises(ceil(0.1 * numel(weakRises))) / log(1 / 3e-4) < 0.15, ...
       'the weak edges must put the end below the floor, or the floor cases test nothing');

% One stage: the end of the ladder alone. Two: that end, then 0.01, so
% that FinalAcceptance sets the one stage of the ladder as it sets the last
% of a longer one.
[t, b] = pottsSchedule(adjMat, lambda, local, sweeps, 'Stages', 1);
expect(isequal(t, temp(end-1)) && isequal(b, sweeps * numNodes), ...
       'Stages 1 must give the last ladder temperature with every step');
for final = [1e-6 0.001 0.2]
  single1 = pottsSchedule(adjMat, lambda, local, sweeps, 'Stages', 1, 'FinalAcceptance', final);
  [t, b] = pottsSchedule(adjMat, lambda, local, sweeps, 'Stages', 2, 'FinalAcceptance', final);
  expect(isequal(t, [single1, 0.01]) && sum(b) == sweeps * numNodes, ...
         'Stages 2, FinalAcceptance %g: %s, expected [%.15g 0.01]', final, mat2str(t), single1);
end
t = pottsSchedule(adjMat, lambda, local, 3, 'Stages', 2);
expect(numel(t) == 2 && t(1) > t(2) && t(2) > 0.01, ...
       'Stages 2 below four sweeps must be the first and the last temperature: %s', mat2str(t));
% The default stage count follows the budget, from 4 to 100.
for s = [0.1 10 1000 1e6]
  [t, b] = pottsSchedule(adjMat, lambda, local, s);
  expect(numel(t) == min(100, max(4, round(3 * sqrt(s)))), '%g sweeps: %d stages', s, numel(t));
  expect(sum(b) == round(s * numNodes), '%g sweeps: %d steps in all', s, sum(b));
end

% Budgets above 2^31 - 1 steps per stage: more stages of the same temperature.
limit = 2^31 - 1;
t4 = pottsSchedule(adjMat, lambda, local, 100, 'Stages', 4);
for budget = [limit * 4 / numNodes, (limit * 4 + 4) / numNodes, 1e9, 1e12]
  [t, b] = pottsSchedule(adjMat, lambda, local, budget, 'Stages', 4);
  total = round(budget * numNodes);
  perStage = ceil(ceil(total / 4) / limit);
  expect(all(b <= limit) && all(b >= 0) && all(b == fix(b)), ...
         '%g sweeps: a stage above 2^31 - 1 steps', budget);
  expect(sum(b) == total, '%g sweeps: %.17g steps, expected %.17g', budget, sum(b), total);
  expect(numel(t) == numel(b) && isequal(unique(t), unique(t4)) && all(diff(t) <= 0), ...
         '%g sweeps: the split stages must keep the temperatures, in order', budget);
  expect(numel(t) >= 4 * perStage - 3 && numel(t) <= 4 * perStage, ...
         '%g sweeps: %d stages, expected about %d', budget, numel(t), 4 * perStage);
end

% Larger models are read through a sample of nodes: a 200 x 200 grid of the
% same kind gives a schedule of the same scale.
bigImg = kron([0 0.5 1; 1 0.5 0], ones(100, 67)) + 0.3 * randn(200, 201);
[bigAdj, bigLambda] = pottsGrid(size(bigImg), 4, 1.5);
bigLocal = pottsGaussianLocal(bigImg, [0 0.5 1], 0.3);
[t, b] = pottsSchedule(bigAdj, bigLambda, bigLocal, 10);
expect(sum(b) == 10 * numel(bigImg) && abs(log(t(1) / temp(1))) < log(2.5) && ...
       abs(log(t(end-1) / temp(end-1))) < log(2.5), ...
       'a large grid gives temperatures %.3g .. %.3g, far from %.3g .. %.3g', ...
       t(1), t(end-1), temp(1), temp(end-1));

% Degenerate models: no edges (the scale comes from the potentials), nodes
% of one label only (nothing costs energy), no nodes.
alone = repmat({zeros(1, 0)}, 1, 3);
[t, b] = pottsSchedule(alone, alone, {[1; 0.5], [0.2; 1], [1; 0.9]}, 10);
expect(all(isfinite(t)) && all(t >= 0.01) && t(1) > t(end) && sum(b) == 30, ...
       'a model without edges must still get a schedule');
[t, b] = pottsSchedule({2, 1}, {1, 1}, {1, 1}, 10);
expect(all(t == 0.01) && sum(b) == 20, 'one label per node: every stage at 0.01');
[t, b] = pottsSchedule(cell(1, 0), cell(1, 0), cell(1, 0), 10);
expect(all(t == 0.01) && all(b == 0), 'no nodes: stages at 0.01 without steps');
[t, b] = pottsSchedule({zeros(1, 0)}, {zeros(1, 0)}, {[0.2; 0.8]}, 100);
expect(numel(t) == numel(b) && sum(b) == 100 && all(t >= 0.01), 'one node of two labels');

% A per-node best labelling that no single move worsens (a checkerboard of
% preferences under a strong coupling): the end comes from the random
% labelling's moves instead, so the schedule still cools from above 0.01
% rather than quenching at 0.01 throughout.
[boardAdj, boardLambda] = pottsGrid([40 40], 4, 1);
[r, c] = ndgrid(1:40, 1:40);
boardLocal = repmat({[0.6; 0.4]}, 1, 1600);
boardLocal(mod(r(:) + c(:), 2) == 0) = {[0.4; 0.6]};
[t, b] = pottsSchedule(boardAdj, boardLambda, boardLocal, 200);
expect(t(1) > 1 && t(end) == 0.01, 'checkerboard: T %.3g -> %.3g, expected cooling from above 1', ...
       t(1), t(end));
[t, b] = pottsSchedule({2, 1}, {1e300, 1e300}, {[0.2; 0.8], [0.5; 0.5]}, 100);
expect(t(1) > 1e299, 'a huge weight that no move from the best labelling raises: T starts at %.3g', t(1));

badCalls = {
  @() pottsSchedule(adjMat, lambda, local),                       'pottsSchedule:nargin',  'three arguments'
  @() pottsSchedule([2 1], lambda, local, 1),                     'pottsSchedule:adjMat',  'adjMat not a cell array'
  @() pottsSchedule(adjMat.', lambda, local, 1),                  'pottsSchedule:adjMat',  'adjMat a column'
  @() pottsSchedule({[2; 3], 1, 1}, {1, 1, 1}, {1, 1, 1}, 1),     'pottsSchedule:adjMat',  'a neighbour list as a column'
  @() pottsSchedule({[], 1}, {[], 1}, {[1; 1], [1; 1]}, 1),       'pottsSchedule:adjMat',  '[] for no neighbours'
  @() pottsSchedule({2, 3}, {1, 1}, {[1; 1], [1; 1]}, 1),         'pottsSchedule:adjMat',  'neighbour out of range'
  @() pottsSchedule({2, 0}, {1, 1}, {[1; 1], [1; 1]}, 1),         'pottsSchedule:adjMat',  'neighbour 0'
  @() pottsSchedule({'b', 1}, {1, 1}, {[1; 1], [1; 1]}, 1),       'pottsSchedule:adjMat',  'text neighbours'
  @() pottsSchedule(adjMat, lambda, local(1:end-1), 1),           'pottsSchedule:local',   'local one cell short'
  @() pottsSchedule(adjMat, lambda, [local{:}], 1),               'pottsSchedule:local',   'local a matrix'
  @() pottsSchedule({2, 1}, {1, 1}, {[1 1], [1; 1]}, 1),          'pottsSchedule:local',   'potentials as a row'
  @() pottsSchedule({2, 1}, {1, 1}, {zeros(0, 1), [1; 1]}, 1),    'pottsSchedule:local',   'no potentials'
  @() pottsSchedule({2, 1}, {1, 1}, {[1; -1], [1; 1]}, 1),        'pottsSchedule:local',   'negative potential'
  @() pottsSchedule({2, 1}, {1, 1}, {[1; NaN], [1; 1]}, 1),       'pottsSchedule:local',   'NaN potential'
  @() pottsSchedule({2, 1}, {1, 1}, {{1; 1}, [1; 1]}, 1),         'pottsSchedule:local',   'potentials in a cell'
  @() pottsSchedule({2, 1}, {[1 1], 1}, {[1; 1], [1; 1]}, 1),     'pottsSchedule:lambda',  'lambda longer than adjMat'
  @() pottsSchedule({2, 1}, {NaN, NaN}, {[1; 1], [1; 1]}, 1),     'pottsSchedule:lambda',  'NaN weight'
  @() pottsSchedule({2, 1}, {'a', 'a'}, {[1; 1], [1; 1]}, 1),     'pottsSchedule:lambda',  'text weights'
  @() pottsSchedule(adjMat, lambda, local, 0),                    'pottsSchedule:sweeps',  'no sweeps'
  @() pottsSchedule(adjMat, lambda, local, -5),                   'pottsSchedule:sweeps',  'negative sweeps'
  @() pottsSchedule(adjMat, lambda, local, NaN),                  'pottsSchedule:sweeps',  'NaN sweeps'
  @() pottsSchedule(adjMat, lambda, local, Inf),                  'pottsSchedule:sweeps',  'infinite sweeps'
  @() pottsSchedule(adjMat, lambda, local, [10 10]),              'pottsSchedule:sweeps',  'two budgets'
  @() pottsSchedule(adjMat, lambda, local, 1i),                   'pottsSchedule:sweeps',  'complex sweeps'
  @() pottsSchedule(adjMat, lambda, local, '9'),                  'pottsSchedule:sweeps',  'text sweeps'
  @() pottsSchedule(adjMat, lambda, local, 2^53),                 'pottsSchedule:sweeps',  'more than 2^53 steps'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages'),          'pottsSchedule:option',  'option without value'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Cooling', 2),      'pottsSchedule:option',  'unknown option'
  @() pottsSchedule(adjMat, lambda, local, 1, 3, 2),              'pottsSchedule:option',  'option name a number'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 0),       'pottsSchedule:Stages',  'no stages'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 2.5),     'pottsSchedule:Stages',  'fractional stages'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', '5'),     'pottsSchedule:Stages',  'stages as text'
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', [4 5]),   'pottsSchedule:Stages',  'two stage counts'
  @() pottsSchedule(adjMat, lambda, local, 1, 'StartAcceptance', 1), 'pottsSchedule:StartAcceptance', 'start acceptance 1'
  @() pottsSchedule(adjMat, lambda, local, 1, 'StartAcceptance', 0), 'pottsSchedule:StartAcceptance', 'start acceptance 0'
  @() pottsSchedule(adjMat, lambda, local, 1, 'FinalAcceptance', 0.5), 'pottsSchedule:FinalAcceptance', 'final acceptance = start'
  @() pottsSchedule(adjMat, lambda, local, 1, 'FinalAcceptance', -0.1), 'pottsSchedule:FinalAcceptance', 'negative final acceptance'
  @() pottsSchedule(adjMat, lambda, local, 1, 'FinalAcceptance', NaN), 'pottsSchedule:FinalAcceptance', 'NaN final acceptance'
};
for c = 1:size(badCalls, 1)
  expectError(badCalls{c, 1}, badCalls{c, 2}, badCalls{c, 3});
end

% Every malformed model is an error that names the argument, and every odd
% model that pottsAnneal takes has the schedule of the plain one it stands for.
checkModelCases('pottsSchedule', @(adjMat, lambda, local) pottsSchedule(adjMat, lambda, local, 20), true);
% A bad value in a node that the statistics do not sample is found too.
[bigAdj, bigLambda] = pottsGrid([200 201], 4, 1.5);
bigLocal = pottsGaussianLocal(bigImg, [0 0.5 1], 0.3);
bigLambda{2} = [1.5 NaN 1.5];
expectError(@() pottsSchedule(bigAdj, bigLambda, bigLocal, 10), 'pottsSchedule:lambda', ...
            'a NaN weight at a node that is not sampled', {'lambda{2}(2)', 'NaN'});
bigLambda{2} = [1.5 -Inf 1.5];
expectError(@() pottsSchedule(bigAdj, bigLambda, bigLocal, 10), 'pottsSchedule:lambda', ...
            'an infinite weight at a node that is not sampled', {'lambda{2}(2) is -Inf', 'finite'});
badCalls = {
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 1e4 + 1), 'pottsSchedule:Stages', 'Stages above 10^4', {'1 .. 10000'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 1e7),     'pottsSchedule:Stages', 'Stages 1e7',        {'Stages is 1e+07', '1 .. 10000'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', Inf),     'pottsSchedule:Stages', 'infinite Stages',   {'Stages', 'finite'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', true),    'pottsSchedule:Stages', 'logical Stages',    {'Stages', 'logical'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 4 + 1i),  'pottsSchedule:Stages', 'complex Stages',    {'Stages', 'complex'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', -3),      'pottsSchedule:Stages', 'negative Stages',   {'Stages is -3'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'StartAcceptance', [0.5 0.6]), 'pottsSchedule:StartAcceptance', 'two start acceptances', {'StartAcceptance', 'one'}
  @() pottsSchedule(adjMat, lambda, local, 1, {'Stages'}, 4),     'pottsSchedule:option', 'option name in a cell', {'option 1', 'Stages, StartAcceptance, FinalAcceptance'}
  @() pottsSchedule(adjMat, lambda, local, 1, 'Stages', 4, 'Cool', 1), 'pottsSchedule:option', 'second option unknown', {'option 2'}
  @() pottsSchedule(adjMat, lambda, local, true),                 'pottsSchedule:sweeps', 'logical sweeps',    {'sweeps', 'logical'}
  @() pottsSchedule(adjMat, lambda, local, -5),                   'pottsSchedule:sweeps', 'negative sweeps',   {'sweeps is -5'}
  @() pottsSchedule(adjMat, lambda, local, [10 10]),              'pottsSchedule:sweeps', 'two budgets',       {'sweeps', '1 x 2'}
  @() outputsOf(@pottsSchedule, 3, adjMat, lambda, local, 1),     'pottsSchedule:nargout', 'three outputs',    {'at most 2'}
};
expectErrors(badCalls);
sameCalls = {
  @() pottsSchedule(adjMat, lambda, local, sparse(50)),           @() pottsSchedule(adjMat, lambda, local, 50), 'sparse sweeps'
  @() pottsSchedule(adjMat, lambda, local, 50, 'Stages', int8(7)), @() pottsSchedule(adjMat, lambda, local, 50, 'Stages', 7), 'int8 Stages'
  @() numel(pottsSchedule(adjMat, lambda, local, 1e4, 'Stages', 1e4)), @() 1e4, '10^4 stages'
};
expectSame(sameCalls);

% The compact form (a sparse W, lambda [], local a K x N matrix or the
% cells) gives the schedule of the same model in the cell form.
models = compactModels();
budgets = {{5}, {50}, {1000}, {50, 'Stages', 2}, {3, 'Stages', 7}, {50, 'FinalAcceptance', 0.01}};
[bigW, ~, bigEdges] = pottsGrid(size(bigImg), 8, @(i, j) mod(i + j, 5) - 1.5, 'Form', 'sparse');
[~, bigP] = pottsGaussianLocal(bigImg, [0 0.5 1], 0.3);
models(end + 1, :) = {bigW, bigP, 'a 200 x 201 grid of both signs, sampled'};
models(end + 1, :) = {abs(bigW), bigP(1:2, :), 'the same grid, weights >= 0, two labels'};
for m = 1:size(models, 1)
  [W, P, description] = models{m, :};
  [cellAdj, cellLambda] = pottsGraph(W);
  cellLocal = num2cell(P, 1);
  for b = 1:numel(budgets)
    [t, steps] = pottsSchedule(cellAdj, cellLambda, cellLocal, budgets{b}{:});
    forms = {P, cellLocal};
    for f = 1:numel(forms)
      [tCompact, stepsCompact] = pottsSchedule(W, [], forms{f}, budgets{b}{:});
      expect(isequal(tCompact, t) && isequal(stepsCompact, steps), ...
             '%s, budget %d, local form %d: not the cell form''s schedule', description, b, f);
    end
  end
end
% More nodes than the median |weight| reads at a time (2^15), with weights
% that set the ladder's end.
W = pottsGrid([300 250], 4, @(i, j) rand(size(i)) - 0.3, 'Form', 'sparse');
P = 0.1 + rand(2, 75000);
[cellAdj, cellLambda] = pottsGraph(W);
expect(isequal(pottsSchedule(W, [], P, 50), pottsSchedule(cellAdj, cellLambda, num2cell(P, 1), 50)), ...
       'a 300 x 250 grid of both signs: not the cell form''s schedule');
clear cellAdj cellLambda
W = sparse([1 2 2 3], [2 1 3 2], [0.5 0.5 4 4], 3, 3);
unequal = {[0.5; 0.25], [1; 0.5; 0.2], 1};
expect(isequal(pottsSchedule(W, [], unequal, 40), pottsSchedule({2, [1 3], 2}, {0.5, [0.5 4], 4}, unequal, 40)), ...
       'a sparse W with cells of unequal lengths: not the cell form''s schedule');
% Every malformed compact model is an error that names the argument, also
% where the statistics do not look.
bad = malformedCompactModels();
for c = 1:size(bad, 1)
  [badW, badLambda, badLocal, argument, fragments, description] = bad{c, :};
  expectError(@() pottsSchedule(badW, badLambda, badLocal, 20), ['pottsSchedule:' argument], ...
              ['pottsSchedule, ' description], fragments);
end
bigW(3, 2) = NaN;
bigW(2, 3) = NaN;
expectError(@() pottsSchedule(bigW, [], bigP, 10), 'pottsSchedule:adjMat', ...
            'a NaN weight at a node that is not sampled, sparse W', {'W(3,2) is NaN'});
bigP(2, 3) = -1;
expectError(@() pottsSchedule(abs(pottsGraph(bigEdges, numel(bigImg), 'Form', 'sparse')), [], bigP, 10), ...
            'pottsSchedule:local', 'a negative potential at a node that is not sampled', {'P(2,3)'});

finishTests('pottsSchedule');
