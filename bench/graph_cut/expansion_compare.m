function expansion_compare(index, sweeps, outFile, workDir, program, runs)
%EXPANSION_COMPARE  One model of the comparison with alpha-expansion.
%   expansion_compare(index, 0, outFile, workDir, program, runs) runs
%   alpha-expansion (program: potts_alpha_expansion) `runs` times on model
%   index of expansion_set and saves its labelling, energy and times.
%
%   expansion_compare(index, sweeps, outFile, workDir, program, runs)
%   anneals the same model `runs` times with pottsSchedule's schedule for
%   that budget of sweeps and saves the energies and the time of each
%   pottsAnneal call (the module's intake of the model included, the
%   schedule's computation not).
[model, exact] = expansion_set(index);
result = struct('name', model.name, 'index', index, 'nodes', numel(model.adjMat), ...
                'sweeps', sweeps, 'exact', exact);
result.truth = [];
if isfield(model, 'truth')
  result.truth = model.truth;
end
result.energy = zeros(1, runs);
result.seconds = zeros(1, runs);
result.labels = cell(1, runs);
if sweeps == 0
  for r = 1:runs
    [result.labels{r}, result.energy(r), result.seconds(r), result.cycles] = ...
        alpha_expansion(model, workDir, program);
  end
else
  [temp, burning_time] = pottsSchedule(model.adjMat, model.lambda, model.local, sweeps);
  clear pottsAnneal
  for r = 1:runs
    start = tic;
    evalc('best = pottsAnneal(model.adjMat, model.lambda, model.local, temp, burning_time);');
    result.seconds(r) = toc(start);
    result.energy(r) = pottsEnergy(model.adjMat, model.lambda, model.local, best);
    result.labels{r} = best;
  end
end
save('-binary', outFile, 'result');
end
