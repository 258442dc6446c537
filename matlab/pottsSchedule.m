function [temp, burning_time, varargout] = pottsSchedule(adjMat, lambda, local, sweeps, varargin)
%POTTSSCHEDULE  An annealing schedule for pottsAnneal, taken from the model.
%   [temp, burning_time] = pottsSchedule(adjMat, lambda, local, sweeps)
%   takes the first three arguments of pottsAnneal and a budget of sweeps
%   Metropolis steps per node (sweeps * num_nodes steps in all) and returns
%   the last two: 1 x S rows of doubles that pottsAnneal accepts as they
%   are,
%       best = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%
%   The temperatures come from the energy changes of single-site moves,
%   dE = E(x with x(i) changed to v) - E(x), and of their coupling part,
%   the change of the sum of weights to neighbours of another label:
%     first  where the median uphill coupling change (> 0) of a move from
%            a random labelling is accepted with probability
%            StartAcceptance (default 0.5 from 100 sweeps on): neighbours
%            barely hold a node to their labels, the chain starts nearly
%            at random. A shorter run cannot settle a labelling from
%            there, so it starts colder: the default falls to 0.3 at 10
%            sweeps and below, linearly in log10(sweeps). With a negative
%            weight (frustrated models: spin and Potts glasses,
%            colourings) it is half that, 0.25 down to 0.15;
%     last   where the smallest relevant uphill coupling change of a move
%            from the per-node best labelling (every node at its largest
%            potential) is accepted with probability FinalAcceptance
%            (default 0.001; with two labels and weights >= 0, 0.001
%            up to 10 sweeps, 10^-3.5 at 100 and 1e-6 from 1000 on,
%            log-linearly in log10(sweeps) between; with a negative
%            weight 3e-4, but no colder than a tenth of the median
%            |weight|): regions no longer move. "Smallest relevant"
%            is the value a tenth of the way up, not the minimum, which a
%            few weak edges decide. When no move from that labelling raises
%            the coupling (neighbours that each prefer another label, under
%            a strong coupling), the random labelling's moves serve;
%   in between a geometric ladder, T(s) = T(1) * r^(s-1), and then one
%   more stage at 0.01, the lowest temperature pottsAnneal allows, which
%   takes the last labelling down to a local minimum (pottsAnneal keeps
%   the best stage end, so it never loses); with less than two sweeps per
%   stage that stage is left out, and the ladder has every stage. No
%   temperature is below 0.01.
%   The coupling part, not dE itself, sets the scale: the local potentials
%   alone are settled by the per-node best labelling at any temperature,
%   and with sharp potentials dE would make the start far too hot. A model
%   without edges (or with weights 0) takes the scale from dE.
%
%   The steps are shared equally among the stages (the remainder goes to
%   the last ones), so sum(burning_time) == round(sweeps * num_nodes). A
%   stage of more than 2^31 - 1 steps, more than pottsAnneal takes in one
%   stage, is split into consecutive stages of the same temperature; then
%   S is larger than the number of stages asked for.
%
%   The model is checked by pottsAnneal itself, which this function calls
%   with an empty schedule (it needs the built module on the path; the
%   call draws nothing and prints nothing): a model that pottsAnneal
%   rejects is an error pottsSchedule:adjMat, :local or :lambda with
%   pottsAnneal's message, and so is a weight that is not finite, which
%   pottsAnneal takes but no schedule can be made for. A lambda that is not
%   a 1 x num_nodes cell array (such as []) means every weight 1, as in
%   pottsAnneal, which warns about it (this function does not).
%
%   [...] = pottsSchedule(..., name, value, ...) sets:
%     'Stages'           the number of stages, the one at 0.01 included:
%                        a whole number from 1 to 10^4 (default
%                        round(3 * sqrt(sweeps)), at least 4 and at most
%                        100: a stage end costs pottsAnneal about half a
%                        sweep of steps, so short runs get few);
%     'StartAcceptance'  see above, in (0, 1); larger values start hotter;
%     'FinalAcceptance'  see above, in (0, StartAcceptance); smaller
%                        values end the ladder colder (given, it sets the
%                        end alone, without the floor at a tenth of the
%                        median |weight|).
%   With Stages 1 the schedule is the last temperature alone, without the
%   stage at 0.01; with Stages 2 it is that temperature, then 0.01 (or,
%   below four sweeps, the first and the last temperature).
%
%   [temp, burning_time] = pottsSchedule(W, [], P, sweeps, ...) takes a
%   model in the compact form: W a sparse N x N matrix of real doubles,
%   symmetric, with a zero diagonal and finite entries (W(i, j) the weight
%   of edge {i, j}, as pottsGrid and pottsGraph make it with 'Form',
%   'sparse'), lambda [], and P a full K x N matrix of real doubles,
%   column i the potentials of node i (>= 0), or local the cell array
%   above. This function checks such a model itself, errors
%   pottsSchedule:adjMat, :lambda and :local naming W, lambda and P (the
%   cells go to pottsAnneal, as above; with P the module is not needed).
%   The schedule is that of the same model in the cell form, pottsGraph(W)
%   with num2cell(P, 1).
%
%   The statistics are read from every node of a model of up to 32768
%   nodes and from 32768 nodes spread evenly over a larger one; every
%   weight is read once (for their signs, and to check them). A 1000 x
%   1000 grid takes about 0.8 s in Octave in the cell form, some 0.2 s of
%   it pottsAnneal's checks and 0.5 s the reading of the weights; in the
%   compact form with P, some 0.08 s.
%
%   Example:
%     noisy = kron([0 1/3; 2/3 1], ones(20)) + 0.4 * randn(40);
%     [adjMat, lambda] = pottsGrid(size(noisy), 4, 1.0);
%     local = pottsGaussianLocal(noisy, [0 1/3 2/3 1], 0.4);
%     [temp, burning_time] = pottsSchedule(adjMat, lambda, local, 100);
%     best = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     % the same schedule from the model's compact form
%     W = pottsGrid(size(noisy), 4, 1.0, 'Form', 'sparse');
%     P = pottsGaussianLocal(noisy, [0 1/3 2/3 1], 0.4, 'Form', 'matrix');
%     assert(isequal(pottsSchedule(W, [], P, 100), temp))
%
%   See also pottsAnneal, pottsGrid, pottsGraph, pottsGaussianLocal,
%   pottsEnergy.

if nargin < 4
  error('pottsSchedule:nargin', 'pottsSchedule takes four arguments and name-value pairs.');
end
checkOutputCount('pottsSchedule', nargout, 2);
model = readModel(adjMat, lambda, local);
requireNumbers('pottsSchedule', 'sweeps', 'sweeps', sweeps);
if ~isscalar(sweeps)
  error('pottsSchedule:sweeps', 'sweeps must be one number of steps per node, not %s.', ...
        describeShape(sweeps));
end
if ~(sweeps > 0) || ~isfinite(sweeps)
  error('pottsSchedule:sweeps', 'sweeps is %g: it must be a positive, finite number of steps per node.', ...
        double(sweeps));
end
sweeps = double(full(sweeps));
numNodes = model.numNodes;
totalSteps = round(sweeps * numNodes);
if totalSteps > flintmax
  error('pottsSchedule:sweeps', 'sweeps * num_nodes must be below 2^53.');
end
frustrated = model.frustrated;
twoLabels = ~isempty(model.numValues) && max(model.numValues) == 2;
[options, endGiven] = readOptions(sweeps, varargin, frustrated, twoLabels);

% The nodes whose moves are measured, and the table of their entries.
maxSampled = 32768;
if numNodes <= maxSampled
  sampled = 1:numNodes;
else
  sampled = unique(round(linspace(1, numNodes, maxSampled)));
end
if numNodes > 0
  moves = sampledMoves(model, sampled);
else
  moves.node = zeros(1, 0);
  moves.bestLabel = zeros(1, 0);
  moves.randomLabel = zeros(1, 0);
end

% Temperatures: where the chosen uphill changes are accepted with the given
% probabilities, exp(-dE / T) = p.
lowest = 0.01;
random = moves.randomLabel;
startRises = uphill(moves, random, true);
endRises = uphill(moves, moves.bestLabel, true);
if isempty(startRises) && isempty(endRises)
  % No edge changes the energy: take the scale from the moves themselves.
  startRises = uphill(moves, random, false);
  endRises = uphill(moves, moves.bestLabel, false);
end
% A labelling without uphill moves (a per-node best labelling that no
% single move can worsen, say) leaves its end to the other one.
if isempty(endRises)
  endRises = startRises;
elseif isempty(startRises)
  startRises = endRises;
end
startRise = middleValue(startRises);
endRise = lowerTenth(endRises);
if isempty(startRise) || isempty(endRise)
  % No move ever costs energy (say, every node has one label): any
  % temperature does; the lowest is the quickest to settle.
  first = lowest;
  last = lowest;
else
  last = max(lowest, endRise / log(1 / options.FinalAcceptance));
  if frustrated && ~endGiven
    % With negative weights the weakest edges set the lower tenth, and
    % below a tenth of the median |weight| the chain no longer moves.
    last = max(last, 0.1 * medianWeight(model));
  end
  first = max(last, startRise / log(1 / options.StartAcceptance));
end
numStages = options.Stages;
if numStages == 1 || last == lowest || sweeps < 2 * numStages
  % With less than two sweeps a stage, the budget does more on the ladder
  % than in a stage at the lowest temperature (measured at 10 sweeps).
  temp = ladder(first, last, numStages);
else
  % The ladder down to `last`, then the stage at the lowest temperature.
  temp = [ladder(first, last, numStages - 1), lowest];
end
temp = max(temp, lowest);

% Steps: equal shares, the remainder one each to the last stages; then a
% stage above pottsAnneal's per-stage limit becomes several stages.
share = floor(totalSteps / numStages);
extra = totalSteps - share * numStages;
steps = repmat(share, 1, numStages);
steps(numStages - extra + 1:end) = share + 1;
limit = 2^31 - 1;
pieces = max(1, ceil(steps / limit));
if any(pieces > 1)
  owner = repelem(1:numStages, pieces);
  piece = (1:numel(owner)) - repelem(cumsum(pieces) - pieces, pieces);
  base = floor(steps(owner) ./ pieces(owner));
  over = steps(owner) - base .* pieces(owner);
  % The first `over` pieces of a stage take one step more.
  burning_time = base + (piece <= over);
  temp = temp(owner);
else
  burning_time = steps;
end
end

function temp = ladder(first, last, count)
% count temperatures falling geometrically from first to last; a ladder of
% one stage is its last, the temperature that FinalAcceptance sets.
if count == 1
  temp = last;
else
  temp = first * (last / first) .^ ((0:count-1) / (count - 1));
end
end

function [options, endGiven] = readOptions(sweeps, pairs, frustrated, twoLabels)
% The name-value pairs, with their defaults; endGiven: whether the pairs
% set FinalAcceptance.
options.Stages = min(100, max(4, round(3 * sqrt(sweeps))));
% Short runs start colder: 0.3 up to 10 sweeps, 0.5 from 100 on.
options.StartAcceptance = 0.3 + 0.2 * min(1, max(0, log10(sweeps) - 1));
options.FinalAcceptance = 0.001;
if frustrated
  % With negative weights a random labelling's moves overstate the scale
  % at which order forms: start at half the acceptance; end the ladder
  % colder, but no colder than a tenth of the median |weight| (measured on
  % spin and Potts glasses, colourings, mixed signs).
  options.StartAcceptance = options.StartAcceptance / 2;
  options.FinalAcceptance = 3e-4;
elseif twoLabels
  % Two labels and weights >= 0: longer runs end the ladder colder, where
  % the walls between regions still straighten: 0.001 up to 10 sweeps,
  % 10^-3.5 at 100, 1e-6 from 1000 on, log-linearly in between (measured
  % on uniform and contrast grids and random graphs).
  options.FinalAcceptance = 10 ^ interp1([1 2 3], [-3 -3.5 -6], min(3, max(1, log10(sweeps))));
end
if mod(numel(pairs), 2) ~= 0
  error('pottsSchedule:option', 'options must come as name-value pairs.');
end
names = fieldnames(options);
endGiven = false;
for p = 1:2:numel(pairs)
  name = pairs{p};
  value = pairs{p + 1};
  known = textChoice(name, names);
  if isempty(known)
    error('pottsSchedule:option', 'option %d is not an option name; the options are %s.', ...
          (p + 1) / 2, strjoin(names.', ', '));
  end
  name = names{known};
  requireNumbers('pottsSchedule', name, name, value);
  if ~isscalar(value) || ~isfinite(value)
    error(['pottsSchedule:' name], '%s must be one finite number.', name);
  end
  options.(name) = double(full(value));
  endGiven = endGiven || strcmp(name, 'FinalAcceptance');
end
maxStages = 1e4;
if ~(options.Stages >= 1 && options.Stages <= maxStages) || options.Stages ~= fix(options.Stages)
  error('pottsSchedule:Stages', 'Stages is %g: it must be a whole number in 1 .. %d.', ...
        options.Stages, maxStages);
end
if ~(options.StartAcceptance > 0 && options.StartAcceptance < 1)
  error('pottsSchedule:StartAcceptance', 'StartAcceptance must lie strictly between 0 and 1.');
end
if ~(options.FinalAcceptance > 0 && options.FinalAcceptance < options.StartAcceptance)
  error('pottsSchedule:FinalAcceptance', ...
        'FinalAcceptance must lie strictly between 0 and StartAcceptance (%g).', ...
        options.StartAcceptance);
end
end

function model = readModel(adjMat, lambda, local)
% The model checked (by pottsAnneal, or for a sparse W here), its weights
% checked here, its label counts, whether a weight is negative, and what
% the statistics read of it: the three arguments, and for the cell form
% the neighbour counts and the weights as a flat table.
helper = 'pottsSchedule';
if issparse(adjMat)
  model = readSparseModel(helper, adjMat, lambda, local);
  model.frustrated = nnz(model.W < 0) > 0;
  return;
end
annealFor(helper, adjMat, lambda, local, zeros(1, 0), zeros(1, 0), ...
          'InitialLabels', ones(1, numel(adjMat)), 'Display', 'off');
model.adjMat = adjMat;
model.local = local;
model.localIsMatrix = false;
model.numNodes = numel(adjMat);
model.numNeighbours = cellfun('size', adjMat, 2);
model.numValues = cellfun('size', local, 1);
if iscell(lambda) && isequal(size(lambda), [1 model.numNodes])
  model.weights = joinValues(lambda, 2);
  requireFiniteWeights(helper, 'lambda', model.weights, @(k) entryName(model.numNeighbours, k));
else
  model.weights = ones(1, sum(model.numNeighbours));
end
model.frustrated = any(model.weights < 0);
end

function name = entryName(numNeighbours, flat)
[node, entry] = entryOf(numNeighbours, flat);
name = sprintf('lambda{%d}(%d)', node, entry);
end

function value = medianWeight(model)
% The median |weight| over the entries, both ends of every edge. W holds
% each edge's weight at both ends, every value twice: their median is the
% same number as that of each value once, the lower triangle's, read here
% a block of columns at a time. (But for a median above realmax / 2, which
% the average of a value with itself overflows.)
if ~isfield(model, 'W')
  value = median(abs(model.weights));
  return;
end
block = columnBlock();
numNodes = model.numNodes;
weights = cell(1, ceil(numNodes / block));
for b = 1:numel(weights)
  first = (b - 1) * block + 1;
  weights{b} = abs(nonzeros(tril(model.W(:, first:min(numNodes, first + block - 1)), -first)));
end
value = median(vertcat(weights{:}));
end

function [counts, neighbours, weights] = sampledLists(model, sampled)
% The neighbour counts of the sampled nodes, and their neighbours and the
% weights to them end to end, node by node in list order (increasing, for
% a sparse W).
if isfield(model, 'W')
  [neighbours, position, weights] = find(model.W(:, sampled));
  neighbours = neighbours(:).';
  weights = weights(:).';
  counts = accumarray(position(:), 1, [numel(sampled) 1]).';
else
  counts = model.numNeighbours(sampled);
  neighbours = fix(joinValues(model.adjMat(sampled), 2));
  weights = model.weights(entryRange(model.numNeighbours, sampled));
end
end

function potentials = potentialsOf(model, nodes)
% The potentials of the given nodes, end to end.
if model.localIsMatrix
  potentials = reshape(model.local(:, nodes), 1, []);
else
  potentials = joinValues(model.local(nodes), 1);
end
end

function moves = sampledMoves(model, sampled)
% The local costs of every label of the sampled nodes, their neighbours and
% the weights to them, as flat tables, and the per-node best labels and
% the random labelling at the sampled nodes and at their neighbours.
[counts, neighbours, weights] = sampledLists(model, sampled);

% Every node whose labels are needed: the sampled ones and their neighbours.
[involved, ~, where] = unique([sampled, neighbours]);
involvedValues = model.numValues(involved);
potentials = potentialsOf(model, involved);
[~, involvedBest] = segmentMax(potentials, involvedValues);
bestLabel = zeros(1, model.numNodes);
bestLabel(involved) = involvedBest;
randomLabel = zeros(1, model.numNodes);
randomLabel(involved) = randomLabelling(involved, involvedValues);

moves.node = sampled;
moves.owner = repelem(1:numel(sampled), counts);   % position in sampled
moves.neighbours = neighbours;
moves.weights = weights;
moves.values = model.numValues(sampled);
% The costs -log L of the sampled nodes' labels, end to end.
sampledPotentials = potentials(entryRange(involvedValues, where(1:numel(sampled))));
moves.cost = -log(sampledPotentials(:).');
moves.first = [0, cumsum(moves.values(1:end-1))];
moves.bestLabel = bestLabel;
moves.randomLabel = randomLabel;
end

function rises = uphill(moves, labels, pairOnly)
% The energy changes dE > 0 (finite) of every single-site move of the
% sampled nodes away from the labelling `labels` (given for every node
% that the moves touch), or with pairOnly those of the coupling part.
if isempty(moves.node)
  rises = zeros(1, 0);
  return;
end
numEntries = sum(moves.values);
own = labels(moves.node);
% agree(e): the weight to neighbours that hold the label of entry e.
target = labels(moves.neighbours);
fits = target <= moves.values(moves.owner);
agree = accumarray((moves.first(moves.owner(fits)) + target(fits)).', ...
                   moves.weights(fits).', [numEntries 1]).';
entryOwner = repelem(1:numel(moves.node), moves.values);
ownEntry = moves.first + own;
change = agree(ownEntry(entryOwner)) - agree;
if ~pairOnly
  change = change + moves.cost - moves.cost(ownEntry(entryOwner));
end
isOwn = false(1, numEntries);
isOwn(ownEntry) = true;
rises = change(~isOwn & change > 0 & isfinite(change));
end

function labels = randomLabelling(node, numValues)
% A fixed scramble of the node numbers into labels (numValues the nodes'
% label counts): a random-looking labelling that does not touch the
% caller's random generators.
prime = 67108859;
scrambled = mod(mod(node * 48271, prime) .^ 2, prime);
labels = 1 + floor(scrambled / prime .* numValues);
end

function value = lowerTenth(values)
% The value a tenth of the way up the sorted values (empty for none).
value = sortedAt(values, 0.1);
end

function value = middleValue(values)
% The median, empty for no values.
value = sortedAt(values, 0.5);
end

function value = sortedAt(values, share)
% The value the given share of the way up the sorted values (empty for none).
value = [];
if ~isempty(values)
  sorted = sort(values);
  value = sorted(max(1, ceil(share * numel(sorted))));
end
end

function [largest, position] = segmentMax(values, lengths)
% The largest entry of each consecutive segment of values and its position
% in the segment (the first on a tie).
segment = repelem(1:numel(lengths), lengths).';
first = [0, cumsum(lengths(1:end-1))];
largest = accumarray(segment, values(:), [numel(lengths) 1], @max).';
entry = (1:numel(values)).';
% (A column either way: one segment's largest is a scalar, and indexing a
% scalar takes the index's shape.)
hits = values(:) == reshape(largest(segment), [], 1);
position = accumarray(segment(hits), entry(hits), [numel(lengths) 1], @min).' - first;
end

function entries = entryRange(lengths, which)
% The flat indices of the segments `which` of consecutive segments of the
% given lengths, in order.
first = [0, cumsum(lengths(1:end-1))];
wanted = lengths(which);
entries = repelem(first(which), wanted) + ...
          (1:sum(wanted)) - repelem(cumsum(wanted) - wanted, wanted);
end
