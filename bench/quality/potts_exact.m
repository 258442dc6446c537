function [labels, seconds, solver] = potts_exact(model, workdir, minCutProgram, timeLimit)
%POTTS_EXACT  The exact minimiser of a benchmark model (bench_model).
%   Two labels and weights >= 0: a minimum cut (potts_min_cut, built with
%   the benchmarks). More labels: toulbar2, on a WCSP file of the costs
%   scaled to integers (1e6 per unit): its optimum is exact for the
%   rounded costs, so within num_terms * 1e-6 of the true minimum; the
%   caller takes the lower of its energy and any energy found. A negative
%   weight costs its size when both labels are equal (the energy shifted
%   by a constant), so frustrated models, 2-label ones included, go to
%   toulbar2 too. labels is
%   [] when toulbar2 did not finish within timeLimit seconds.
numNodes = size(model.cost, 2);
stem = fullfile(workdir, sprintf('exact_%d', getpid()));
if model.labels == 2 && all(model.edges(:, 3) >= 0)
  solver = 'min cut';
  fid = fopen([stem '.txt'], 'w');
  fprintf(fid, '%d %d\n', numNodes, size(model.edges, 1));
  fprintf(fid, '%.17g %.17g\n', model.cost);
  fprintf(fid, '%d %d %.17g\n', model.edges.');
  fclose(fid);
  start = tic;
  status = system(sprintf('"%s" "%s.txt" "%s.sol"', minCutProgram, stem, stem));
  seconds = toc(start);
  if status ~= 0
    error('potts_exact: %s failed', minCutProgram);
  end
  labels = load([stem '.sol']).';
  delete([stem '.txt'], [stem '.sol']);
  return;
end
solver = 'toulbar2';
scale = 1e6;
unary = round(scale * (model.cost - min(model.cost, [], 1)));
pair = round(scale * abs(model.edges(:, 3)));
negative = model.edges(:, 3) < 0;
K = model.labels;
top = sum(max(unary, [], 1)) + sum(pair) + 1;
fid = fopen([stem '.wcsp'], 'w');
fprintf(fid, 'potts %d %d %d %d\n', numNodes, K, numNodes + size(model.edges, 1), top);
fprintf(fid, '%s\n', sprintf('%d ', repmat(K, 1, numNodes)));
for i = 1:numNodes
  fprintf(fid, '1 %d 0 %d\n', i - 1, K);
  fprintf(fid, '%d %d\n', [0:K-1; unary(:, i).']);
end
% A Potts pair: the weight unless both labels are equal; for a negative
% weight, its size when both are equal.
for e = 1:size(model.edges, 1)
  same = sprintf('%d %d %d\n', [0:K-1; 0:K-1; repmat(negative(e) * pair(e), 1, K)]);
  fprintf(fid, '2 %d %d %d %d\n%s', model.edges(e, 1) - 1, model.edges(e, 2) - 1, ...
          ~negative(e) * pair(e), K, same);
end
fclose(fid);
start = tic;
[status, out] = system(sprintf('toulbar2 "%s.wcsp" -timer=%d -w="%s.sol" 2>&1', stem, timeLimit, stem));
seconds = toc(start);
labels = [];
if status == 0 && exist([stem '.sol'], 'file') && isempty(strfind(out, 'Time limit'))
  labels = 1 + load([stem '.sol']);
  labels = labels(:).';
end
delete([stem '.wcsp']);
if exist([stem '.sol'], 'file')
  delete([stem '.sol']);
end
end
