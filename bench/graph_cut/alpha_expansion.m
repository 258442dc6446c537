function [labels, energy, seconds, cycles] = alpha_expansion(model, workdir, program)
%ALPHA_EXPANSION  Alpha-expansion on a benchmark model (bench_model), weights >= 0.
%   [labels, energy, seconds, cycles] = alpha_expansion(model, workdir,
%   program) writes the model to a file in workdir and runs program
%   (potts_alpha_expansion, built with the benchmarks) on it. seconds is
%   the expansion's own time, from the per-node best labelling to the end
%   of its last cycle over the labels, without writing or reading files.
if any(model.edges(:, 3) < 0)
  error('alpha_expansion: weights below 0 make the moves non-submodular');
end
stem = fullfile(workdir, sprintf('expansion_%d', getpid()));
fid = fopen([stem '.txt'], 'w');
fprintf(fid, '%d %d %d\n', size(model.cost, 2), model.labels, size(model.edges, 1));
fprintf(fid, [repmat('%.17g ', 1, model.labels) '\n'], model.cost);
fprintf(fid, '%d %d %.17g\n', model.edges.');
fclose(fid);
[status, out] = system(sprintf('"%s" "%s.txt" "%s.sol"', program, stem, stem));
if status ~= 0
  error('alpha_expansion: %s failed: %s', program, out);
end
figures = sscanf(out, '%f');
[energy, seconds, cycles] = deal(figures(1), figures(2), figures(3));
labels = load([stem '.sol']).';
delete([stem '.txt'], [stem '.sol']);
end
