function expansion_tables(resultDir)
%EXPANSION_TABLES  Prints the comparison of annealing with alpha-expansion.
%   expansion_tables(resultDir) reads what expansion_compare saved in
%   resultDir (expansion_I_S.mat; S = 0 for alpha-expansion) and the
%   minima that multilabel_quality saved there (quality_I.mat), and prints
%   a markdown table: per model alpha-expansion, annealing at the largest
%   budget whose pottsAnneal call takes no longer than the expansion, and
%   annealing at the budget with the lowest mean energy.
[~, ~, count] = expansion_set();
annealRuns = [];
fprintf('<!-- begin table: graph-cut-comparison -->\n');
fprintf('| model | method | sweeps | time s | E | above alpha-expansion %% | gap to minimum %% | pixels right %% |\n');
fprintf('|---|---|---:|---:|---:|---:|---:|---:|\n');
for index = 1:count
  file = fullfile(resultDir, sprintf('expansion_%d_0.mat', index));
  if ~exist(file, 'file')
    continue;
  end
  expansion = load(file).result;
  [~, ~, ~, budgets] = expansion_set(index);
  runs = cell(1, numel(budgets));
  for b = 1:numel(budgets)
    runs{b} = load(fullfile(resultDir, sprintf('expansion_%d_%d.mat', index, budgets(b)))).result;
  end
  annealRuns(end + 1) = numel(runs{1}.energy);
  meanSeconds = cellfun(@(r) mean(r.seconds), runs);
  meanEnergy = cellfun(@(r) mean(r.energy), runs);
  reference = NaN;
  if expansion.exact
    q = load(fullfile(resultDir, sprintf('quality_%d.mat', index - 1))).result;
    reference = min([q.minimum, expansion.energy, cellfun(@(r) min(r.energy), runs)]);
  end
  expansionEnergy = min(expansion.energy);
  expansionSeconds = median(expansion.seconds);
  above = @(e) sprintf('%.2f', 100 * (e - expansionEnergy) / abs(expansionEnergy));
  gapText = @(e) '-';
  if ~isnan(reference)
    gapText = @(e) sprintf('%.2f', 100 * (e - reference) / abs(reference));
  end
  rightText = @(r) '-';
  if ~isempty(expansion.truth)
    rightText = @(r) sprintf('%.2f', 100 * mean(cellfun(@(x) mean(x == expansion.truth), r.labels)));
  end
  fprintf('| %s | alpha-expansion, %d cycles | - | %.4f | %.2f | 0 | %s | %s |\n', expansion.name, ...
          expansion.cycles, expansionSeconds, expansionEnergy, gapText(expansionEnergy), ...
          rightText(expansion));
  equal = find(meanSeconds <= expansionSeconds, 1, 'last');
  equalNote = 'equal time';
  if isempty(equal)
    equal = 1;
    equalNote = 'smallest budget (slower than alpha-expansion)';
  end
  [~, best] = min(meanEnergy);
  chosen = {equal, equalNote; best, 'best budget'};
  demoBudget = find(budgets == 240);
  if ~isempty(demoBudget)
    chosen(end + 1, :) = {demoBudget, 'the demo''s budget'};
  end
  [~, order] = sort([chosen{:, 1}]);
  for c = order
    r = runs{chosen{c, 1}};
    fprintf('| %s | annealing, %s | %d | %.4f | %.2f | %s | %s | %s |\n', expansion.name, chosen{c, 2}, ...
            r.sweeps, mean(r.seconds), mean(r.energy), above(mean(r.energy)), gapText(mean(r.energy)), ...
            rightText(r));
  end
end
fprintf(['\nalpha-expansion: from the per-node best labelling, every label offered in turn as one ' ...
         'maxflow move, until a cycle over the labels gains nothing; its time is the median of %d ' ...
         'runs of its own work (the moves, their graphs and energies), without reading the model. ' ...
         'annealing: pottsSchedule''s defaults for the budget; time: the pottsAnneal call from Octave, ' ...
         'the module''s intake of the model included, the mean of the runs (%s per model and budget), ' ...
         'as are E and pixels right. equal time: the largest budget of the ladder %s ' ...
         '(%s for the demo''s model) whose call takes no longer than alpha-expansion; best budget: ' ...
         'the budget of that ladder with the lowest mean energy. gap to minimum: to toulbar2''s ' ...
         'proven minimum where it has one. pixels right: against the clean scene.\n'], ...
        numel(expansion.seconds), strjoin(arrayfun(@num2str, unique(annealRuns), 'UniformOutput', false), ' or '), ...
        mat2str(expansion_ladder(2)), mat2str(expansion_ladder(1)));
fprintf('<!-- end table: graph-cut-comparison -->\n\n');
end

function budgets = expansion_ladder(index)
[~, ~, ~, budgets] = expansion_set(index);
end
