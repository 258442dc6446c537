function expansion_jobs(workDir, program)
%EXPANSION_JOBS  Prints the jobs of the comparison with alpha-expansion.
%   expansion_jobs(workDir, program) prints one call of expansion_compare
%   per line, the longest first: every budget of every model of
%   expansion_set (3 runs each on the demo's model, 5 on the others), and
%   5 runs of alpha-expansion per model.
[~, ~, count] = expansion_set();
for index = 1:count
  [~, ~, ~, budgets] = expansion_set(index);
  runs = 5 - 2 * (index == 1);
  for sweeps = [fliplr(budgets), 0]
    fprintf('expansion_compare(%d, %d, ''%s/expansion_%d_%d.mat'', ''%s'', ''%s'', %d)\n', index, ...
            sweeps, workDir, index, sweeps, workDir, program, (sweeps == 0) * 5 + (sweeps > 0) * runs);
  end
end
end
