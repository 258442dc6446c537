% The helpers together with the built module: the help file beside it, the
% energy that pottsAnneal reports against pottsEnergy, and the restart of
% the random sequence on `clear pottsAnneal` that the documentation promises.

% The module, not the help file beside it, is the function (the .oct or
% the .mex, as POTTS_MODULE_KIND says).
expectModule();
helpText = evalc('help pottsAnneal');
expect(~isempty(strfind(helpText, 'POTTSANNEAL  Low-energy labelling')), ...
       'help pottsAnneal does not show the H1 line');
expect(~isempty(strfind(helpText, 'See also pottsGrid')), 'help pottsAnneal lacks See also');

% A small denoising problem built with the helpers.
rand('seed', 3);
randn('seed', 3);
clean = kron([1 2; 2 1], ones(12, 15));
noisy = clean + 0.6 * randn(size(clean));
[adjMat, lambda] = pottsGrid(size(noisy), 8, 0.8);
local = pottsGaussianLocal(noisy, [1 2], 0.6);
temp = logspace(log10(3), log10(0.05), 15);
burning_time = repmat(20 * numel(noisy), 1, 15);

printed = evalc('[best, minEnergy] = pottsAnneal(adjMat, lambda, local, temp, burning_time);');
energy = pottsEnergy(adjMat, lambda, local, best);
expect(abs(energy - minEnergy) <= 1e-9 * abs(minEnergy), ...
       'pottsEnergy %.12g differs from the returned energy %.12g', energy, minEnergy);
expect(~isempty(strfind(printed, sprintf('energy found: %.4f', energy))), ...
       'printed "%s", expected the energy %.4f', strtrim(printed), energy);
expect(isequal(size(reshape(best, size(noisy))), size(noisy)), 'labels do not reshape to the image');
expect(mean(reshape(best, size(noisy))(:) == clean(:)) > 0.9, ...
       'annealing labels fewer than 90 %% of a 2-label image correctly');

% A general graph from pottsGraph, with an isolated node (its 1 x 0 rows),
% goes to the function as it is; [] in their place is not a row.
edges = [1 2 1.5; 2 3 1.5; 3 1 0.5; 4 5 2; 5 6 -1];
[graphAdj, graphLambda] = pottsGraph(edges, 7);
graphLocal = repmat({[1; 0.5]}, 1, 7);
graphLocal{7} = [0.2; 1];
evalc('[best, minEnergy] = pottsAnneal(graphAdj, graphLambda, graphLocal, [2 1 0.5 0.1], [50 50 50 50]);');
expect(isequal(size(best), [1 7]) && all(best == 1 | best == 2), 'pottsGraph''s lists: bad labels');
expect(abs(pottsEnergy(graphAdj, graphLambda, graphLocal, best) - minEnergy) <= 1e-9 * max(1, abs(minEnergy)), ...
       'pottsGraph''s lists: energy differs from pottsEnergy');
[adjW, lambdaW] = pottsGraph(sparse(edges(:, 1), edges(:, 2), edges(:, 3), 7, 7) + ...
                             sparse(edges(:, 2), edges(:, 1), edges(:, 3), 7, 7));
expect(isequal(adjW, graphAdj) && isequal(lambdaW, graphLambda), 'the two forms of pottsGraph differ');
emptyCases = {
  'adjMat', 'each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)'
  'lambda', 'each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))'
};
for c = 1:size(emptyCases, 1)
  lists = {graphAdj, graphLambda};
  lists{c}{7} = [];
  try
    pottsAnneal(lists{1}, lists{2}, graphLocal, 1, 10);
    expect(false, 'a [] cell of %s was accepted', emptyCases{c, 1});
  catch err
    expect(~isempty(strfind(err.message, emptyCases{c, 2})), ...
           'a [] cell of %s: %s', emptyCases{c, 1}, err.message);
  end
end

% Silencing the printed line, both ways the help names.
printed = evalc('quiet = pottsAnneal(adjW, lambdaW, graphLocal, [1 0.1], [20 20]);');
expect(~isempty(strfind(printed, 'energy found: ')) && isequal(size(quiet), [1 7]), ...
       'evalc of an assignment: printed "%s"', strtrim(printed));
[printed, quiet] = evalc('pottsAnneal(adjW, lambdaW, graphLocal, [1 0.1], [20 20])');
expect(~isempty(strfind(printed, 'energy found: ')) && isequal(size(quiet), [1 7]), ...
       '[text, best] = evalc(...): printed "%s"', strtrim(printed));

% The random sequence starts afresh with the module.
clear pottsAnneal
first = pottsAnneal(adjMat, lambda, local, temp, burning_time);
second = pottsAnneal(adjMat, lambda, local, temp, burning_time);
clear pottsAnneal
again = pottsAnneal(adjMat, lambda, local, temp, burning_time);
expect(isequal(first, again), 'after clear pottsAnneal the same call gives a different result');
expect(~isequal(first, second), 'two calls in a row gave the same labelling: the sequence did not continue');

% pottsSchedule's rows go to the module as they are: no warning, and a
% labelling well below the per-node best one.
[temp, burning_time] = pottsSchedule(adjMat, lambda, local, 30);
lastwarn('');
evalc('[best, minEnergy] = pottsAnneal(adjMat, lambda, local, temp, burning_time);');
[message, ~] = lastwarn();
expect(isempty(message), 'pottsAnneal warned on pottsSchedule''s rows: %s', message);
[~, perNodeBest] = max([local{:}], [], 1);
expect(minEnergy < 0.8 * pottsEnergy(adjMat, lambda, local, perNodeBest), ...
       'annealing with pottsSchedule''s rows ended at %.4f, near the per-node best %.4f', ...
       minEnergy, pottsEnergy(adjMat, lambda, local, perNodeBest));

% No helper takes a model that the module rejects, and the odd models it
% takes are what the tests of the helpers say they stand for.
[bad, good] = malformedModels();
previous = warning('off', 'all');
for c = 1:size(bad, 1)
  [badAdj, badLambda, badLocal, argument, ~, description] = bad{c, :};
  try
    evalc('pottsAnneal(badAdj, badLambda, badLocal, 1, 0);');
    rejected = false;
  catch
    rejected = true;
  end
  % The helpers refuse infinite weights, which the module takes.
  expect(rejected || ~isempty(strfind(lower(description), 'inf')), ...
         'the module takes a model that the helpers reject: %s', description);
end
for c = 1:size(good, 1)
  [oddAdj, oddLambda, oddLocal, reference, description] = good{c, :};
  clear pottsAnneal
  [~, fromOdd] = evalc('pottsAnneal(oddAdj, oddLambda, oddLocal, [1 0.5], [20 20]);');
  clear pottsAnneal
  [~, fromReference] = evalc('pottsAnneal(reference{:}, [1 0.5], [20 20]);');
  expect(isequal(fromOdd, fromReference), 'the module reads %s otherwise than its plain model', ...
         description);
end
warning(previous);

finishTests('withModule');
