function multilabel_quality(index, mode, outFile, workDir, runs)
%MULTILABEL_QUALITY  One model of the multi-label quality table.
%   multilabel_quality(index, 'table', outFile, workDir, runs) builds model
%   index of multilabel_set, finds its exact minimum with toulbar2 (small
%   models), the per-node best labelling and iterated conditional modes
%   from it, and anneals it `runs` times with pottsSchedule's schedule at
%   each budget of sweeps; saves energies, labellings' differences from the
%   minimiser, and times.
%
%   multilabel_quality(index, 'reference', outFile, workDir, run) is one
%   long run (10000 sweeps) of a model without a proven minimum: the table
%   takes the best of these as its reference.
entry = multilabel_set();
model = bench_model('grid', entry{index, 1}{:});
energyOf = @(labels) pottsEnergy(model.adjMat, model.lambda, model.local, labels);
if strcmp(mode, 'reference')
  % A run of its own place in the random sequence: skip the earlier runs'
  % start draws with empty schedules.
  clear pottsAnneal
  for r = 1:runs - 1
    evalc('pottsAnneal(model.adjMat, model.lambda, model.local, zeros(1, 0), zeros(1, 0));');
  end
  [temp, burning_time] = pottsSchedule(model.adjMat, model.lambda, model.local, 10000);
  start = tic;
  evalc('best = pottsAnneal(model.adjMat, model.lambda, model.local, temp, burning_time);');
  result = struct('name', model.name, 'labels', best, 'energy', energyOf(best), 'seconds', toc(start));
  save('-binary', outFile, 'result');
  return;
end

result = struct('name', model.name, 'nodes', numel(model.adjMat), 'exact', entry{index, 2});
result.exactSeconds = NaN;
result.minimiser = [];
if result.exact
  [result.minimiser, result.exactSeconds] = potts_exact(model, workDir, '', 120);
  if isempty(result.minimiser)
    error('multilabel_quality: toulbar2 did not prove the optimum of %s', model.name);
  end
  result.minimum = energyOf(result.minimiser);
end
[~, result.perNodeBest] = min(model.cost, [], 1);
start = tic;
[result.icm, result.icmSweeps] = potts_icm(model.adjMat, model.lambda, model.local);
result.icmSeconds = toc(start);

result.sweeps = [10 30 100 300 1000];
result.energy = zeros(numel(result.sweeps), runs);
result.seconds = zeros(numel(result.sweeps), runs);
result.labels = cell(numel(result.sweeps), runs);
for s = 1:numel(result.sweeps)
  clear pottsAnneal
  for r = 1:runs
    start = tic;
    [temp, burning_time] = pottsSchedule(model.adjMat, model.lambda, model.local, result.sweeps(s));
    evalc('best = pottsAnneal(model.adjMat, model.lambda, model.local, temp, burning_time);');
    result.seconds(s, r) = toc(start);
    result.energy(s, r) = energyOf(best);
    result.labels{s, r} = best;
  end
end
result.perNodeEnergy = energyOf(result.perNodeBest);
result.icmEnergy = energyOf(result.icm);
save('-binary', outFile, 'result');
end
