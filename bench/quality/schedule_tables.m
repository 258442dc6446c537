function schedule_tables(resultDir)
%SCHEDULE_TABLES  Prints the schedule comparison and the multi-label quality tables.
%   schedule_tables(resultDir) reads what schedule_compare and
%   multilabel_quality saved in resultDir (compare_M_S.mat, quality_I.mat,
%   reference_I_R.mat) and prints two markdown tables.
compareTable(resultDir);
qualityTable(resultDir);
end

function compareTable(resultDir)
files = dir(fullfile(resultDir, 'compare_*.mat'));
if isempty(files)
  return;
end
results = cell(1, numel(files));
for f = 1:numel(files)
  results{f} = load(fullfile(resultDir, files(f).name)).result;
end
names = cellfun(@(r) r.name, results, 'UniformOutput', false);
[modelNames, first, model] = unique(names);
% The reference of a model: its exact minimum, or a lower energy that a
% run found (the exact solver rounds the costs). The scale of its gaps:
% |reference| with weights >= 0, else the one the comparison saved.
reference = zeros(1, numel(modelNames));
scale = zeros(1, numel(modelNames));
frustrated = cellfun(@(r) r.frustrated, results(first));
for m = 1:numel(modelNames)
  mine = results(model == m);
  reference(m) = min(cellfun(@(r) min([r.minimum; r.energy(:)]), mine));
  scale(m) = abs(reference(m));
  if frustrated(m)
    scale(m) = mine{1}.scale;
  end
end
budgets = unique(cellfun(@(r) r.sweeps, results));
schedules = results{1}.schedules;
runs = size(results{1}.energy, 2);
sweepsOf = cellfun(@(r) r.sweeps, results);
% Per result: the runs' gaps and whether each reached the optimum (up to
% the exact solver's rounding, 1e-6 per unit and term, of the scale).
gaps = cell(1, numel(results));
hits = cell(1, numel(results));
for k = 1:numel(results)
  m = model(k);
  gaps{k} = 100 * (results{k}.energy - reference(m)) / scale(m);
  hits{k} = 100 * (results{k}.energy <= reference(m) + 1e-6 * scale(m));
end

fprintf('### Schedules: pottsSchedule against fixed geometric schedules\n\n');
fprintf('<!-- begin table: schedules -->\n');
plain = find(~frustrated(model));
fprintf(['%d models with weights >= 0 and a known minimum: %d with 2 labels (grids, 32 x 32 and 64 x 64, ' ...
         'and random graphs; minimum by min cut), %d with 3 to 8 labels (grids 16 x 16 to 24 x 24 and ' ...
         'random graphs; minimum by toulbar2). %d runs per model, schedule and budget.\n\n'], ...
        sum(~frustrated), sum(~frustrated & cellfun(@(n) ~isempty(strfind(n, ', 2 labels')), modelNames)), ...
        sum(~frustrated & cellfun(@(n) isempty(strfind(n, ', 2 labels')), modelNames)), runs);
scheduleTable(plain, budgets, sweepsOf, gaps, hits, schedules);
helperSeconds = cellfun(@(r) r.helperSeconds, results);
fprintf(['\ngap: (E - E min) / E min, averaged over the models (each model the mean of its runs); ' ...
         'at optimum: the share of runs that end at the minimum energy (up to 1e-6 relative, ' ...
         'the exact solver''s rounding). Bold: the best fixed schedule in the column. ' ...
         'Fixed schedules: 25 stages, geometric from T0 = 0.5 .. 4 x the model''s median |weight| to ' ...
         '0.01, 0.1 or 0.3, equal steps per stage. pottsSchedule: its defaults (%d, %d and %d stages ' ...
         'at the three budgets; it took at most %.3f s per model). Every schedule takes ' ...
         'sweeps x num_nodes steps; all start from the same random sequence (clear pottsAnneal).\n'], ...
        round(3 * sqrt(budgets(1))), round(3 * sqrt(budgets(2))), min(100, round(3 * sqrt(budgets(end)))), ...
        max(helperSeconds));
fprintf('<!-- end table: schedules -->\n\n');

families = cellfun(@(r) r.family, results, 'UniformOutput', false);
% The families in the order of schedule_set.
listed = schedule_set();
familyNames = unique(listed(:, 3), 'stable');
familyNames = familyNames(ismember(familyNames, families)).';
fprintf('#### Per family: pottsSchedule against the best fixed schedule\n\n');
fprintf('<!-- begin table: schedules-per-family -->\n');
fprintf(['| family | models | sweeps | pottsSchedule gap %% | at optimum %% | best single fixed schedule | ' ...
         'its gap %% | at optimum %% | difference, +- 2 SE | best fixed per model, afterwards: gap %% | ' ...
         'at optimum %% | most runs at optimum, a fixed schedule %% |\n']);
fprintf('|---|---:|---:|---:|---:|---|---:|---:|---|---:|---:|---:|\n');
for f = 1:numel(familyNames)
  for b = 1:numel(budgets)
    chosen = find(strcmp(families, familyNames{f}) & sweepsOf == budgets(b));
    if isempty(chosen)
      continue;
    end
    gapMean = mean(cell2mat(cellfun(@(g) mean(g, 2), gaps(chosen), 'UniformOutput', false)), 2);
    hitMean = mean(cell2mat(cellfun(@(h) mean(h, 2), hits(chosen), 'UniformOutput', false)), 2);
    [bestGap, best] = min(gapMean(2:end));
    best = best + 1;
    % The difference of the family's mean gaps, and its standard error
    % over the runs (run r of both schedules starts from the same point of
    % the random sequence).
    variance = cellfun(@(g) var(g(1, :) - g(best, :)) / size(g, 2), gaps(chosen));
    difference = gapMean(1) - bestGap;
    se = sqrt(sum(variance)) / numel(chosen);
    verdict = 'level';
    if difference > 2 * se
      verdict = 'behind';
    elseif difference < -2 * se
      verdict = 'ahead';
    end
    % The best fixed schedule of each model, chosen on these very runs.
    perModel = zeros(1, numel(chosen));
    perModelHit = zeros(1, numel(chosen));
    for k = 1:numel(chosen)
      [perModel(k), which] = min(mean(gaps{chosen(k)}(2:end, :), 2));
      perModelHit(k) = mean(hits{chosen(k)}(which + 1, :));
    end
    fprintf('| %s | %d | %d | %.2f | %.1f | %s | %.2f | %.1f | %+.2f +- %.2f (%s) | %.2f | %.1f | %.1f |\n', ...
            familyNames{f}, numel(chosen), budgets(b), gapMean(1), hitMean(1), ...
            strrep(schedules{best}, ' x w', ' x median weight'), bestGap, hitMean(best), difference, 2 * se, ...
            verdict, mean(perModel), mean(perModelHit), max(hitMean(2:end)));
  end
end
fprintf(['\ngap: (E - E min) / scale, the mean over the models of each model''s mean over its %d runs; ' ...
         'scale: |E min| for the families with weights >= 0, and for the frustrated ones (weights of ' ...
         'both signs, or all negative), where E min can be near 0, the sum of |weights| plus each ' ...
         'node''s largest -log potential. E min: min cut (2 labels, weights >= 0) or toulbar2. Best ' ...
         'single fixed schedule: the one of the 12 with the lowest mean gap on the family at that ' ...
         'budget, chosen afterwards on these runs (median weight: the median of |weights|). difference: pottsSchedule''s gap minus its, with ' ...
         'twice the standard error over the runs; behind / ahead when beyond it, else level. Best ' ...
         'fixed per model: each model''s own best of the 12, chosen afterwards.\n'], runs);
fprintf('<!-- end table: schedules-per-family -->\n\n');

fprintf('<!-- begin table: schedules-every-family -->\n');
fprintf('<details><summary>Every schedule, per family</summary>\n\n');
for f = 1:numel(familyNames)
  fprintf('%s (gap relative to the scale above):\n\n', familyNames{f});
  scheduleTable(find(strcmp(families, familyNames{f})), budgets, sweepsOf, gaps, hits, schedules);
  fprintf('\n');
end
fprintf('</details>\n\n');
fprintf('<!-- end table: schedules-every-family -->\n\n');
end

function scheduleTable(selected, budgets, sweepsOf, gaps, hits, schedules)
% Gap and share of runs at the optimum of every schedule at every budget,
% over the results `selected`; bold marks the best fixed schedule.
gap = nan(numel(schedules), numel(budgets));
hit = nan(numel(schedules), numel(budgets));
for b = 1:numel(budgets)
  chosen = selected(sweepsOf(selected) == budgets(b));
  gap(:, b) = mean(cell2mat(cellfun(@(g) mean(g, 2), gaps(chosen), 'UniformOutput', false)), 2);
  hit(:, b) = mean(cell2mat(cellfun(@(h) mean(h, 2), hits(chosen), 'UniformOutput', false)), 2);
end
header = '| schedule |';
rule = '|---|';
for b = 1:numel(budgets)
  header = [header sprintf(' gap %%, %d sweeps | at optimum %%, %d sweeps |', budgets(b), budgets(b))];
  rule = [rule '---:|---:|'];
end
fprintf('%s\n%s\n', header, rule);
for s = 1:numel(schedules)
  fprintf('| %s |', strrep(schedules{s}, ' x w', ' x median weight'));
  for b = 1:numel(budgets)
    bestGap = min(gap(2:end, b));
    bestHit = max(hit(2:end, b));
    fprintf(' %s | %s |', marked(gap(s, b), '%.2f', s > 1 && gap(s, b) == bestGap), ...
            marked(hit(s, b), '%.1f', s > 1 && hit(s, b) == bestHit && bestHit > 0));
  end
  fprintf('\n');
end
end

function text = marked(value, format, best)
text = sprintf(format, value);
if best
  text = ['**' text '**'];
end
end

function qualityTable(resultDir)
files = dir(fullfile(resultDir, 'quality_*.mat'));
if isempty(files)
  return;
end
fprintf('### Solution quality, 3 to 8 labels\n\n');
fprintf('<!-- begin table: multilabel-quality -->\n');
fprintf(['Grids with a scene of K grey levels 0 .. 1 and Gaussian noise of one level spacing; ' ...
         'uniform weight 1, or contrast weights 2 exp(-(a - b)^2 / (2 sigma^2)). Annealing with ' ...
         'pottsSchedule''s defaults, 5 runs per budget (means); ICM: iterated conditional modes ' ...
         'from the per-node best labelling, node by node until no node changes.\n\n']);
fprintf('| model | method | sweeps | time s | E | E min | gap %% | labels off %% |\n');
fprintf('|---|---|---:|---:|---:|---:|---:|---:|\n');
indices = sort(cellfun(@(n) sscanf(n, 'quality_%d.mat'), {files.name}));
for index = indices
  r = load(fullfile(resultDir, sprintf('quality_%d.mat', index))).result;
  name = r.name;
  if r.exact
    reference = min([r.minimum; r.energy(:)]);
    target = r.minimiser;
    exactNote = sprintf('toulbar2, %.2f s', r.exactSeconds);
  else
    longRuns = dir(fullfile(resultDir, sprintf('reference_%d_*.mat', index)));
    long = cellfun(@(f) load(fullfile(resultDir, f)).result, {longRuns.name});
    [reference, which] = min([long.energy]);
    target = long(which).labels;
    if min(r.energy(:)) < reference
      [reference, where] = min(r.energy(:));
      target = r.labels{where};
    end
    exactNote = sprintf('best of %d runs of 10000 sweeps (%.0f s each); not a proven minimum', ...
                        numel(long), mean([long.seconds]));
  end
  gapOf = @(e) 100 * (e - reference) / abs(reference);
  offOf = @(labels) 100 * mean(labels ~= target);
  fprintf('| %s | minimum: %s | - | - | %.2f | %.2f | 0 | 0 |\n', name, exactNote, reference, reference);
  fprintf('| %s | per-node best | - | - | %.2f | %.2f | %.2f | %.2f |\n', name, r.perNodeEnergy, ...
          reference, gapOf(r.perNodeEnergy), offOf(r.perNodeBest));
  fprintf('| %s | ICM from per-node best | %d | (%.2f) | %.2f | %.2f | %.2f | %.2f |\n', name, ...
          r.icmSweeps, r.icmSeconds, r.icmEnergy, reference, gapOf(r.icmEnergy), offOf(r.icm));
  for s = 1:numel(r.sweeps)
    off = mean(cellfun(offOf, r.labels(s, :)));
    fprintf('| %s | annealing, pottsSchedule | %d | %.3f | %.2f | %.2f | %.2f | %.2f |\n', name, ...
            r.sweeps(s), mean(r.seconds(s, :)), mean(r.energy(s, :)), reference, ...
            gapOf(mean(r.energy(s, :))), off);
  end
end
fprintf(['\nsweeps: for annealing the budget (steps per node); for ICM the sweeps it took. time: ' ...
         'pottsSchedule and the pottsAnneal call, from Octave, while the other jobs of the run share ' ...
         'the machine; ICM''s in brackets is a plain Octave loop, not comparable. E min: toulbar2''s minimum (exact up to its rounding of the costs to ' ...
         '1e-6), or for the large grid the best energy of the long runs, which is not a proven ' ...
         'minimum. labels off: nodes labelled differently from that labelling (other labellings ' ...
         'may have the same or nearly the same energy).\n']);
fprintf('<!-- end table: multilabel-quality -->\n\n');
end
