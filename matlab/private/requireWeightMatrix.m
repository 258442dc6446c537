function requireWeightMatrix(helper, W, ids)
%REQUIREWEIGHTMATRIX  Error unless the square matrix W is a graph's weights: finite, zero diagonal, symmetric.
%   ids names the error of each rule, {finite, diagonal, symmetric}, as
%   helper:ids{k}. Each rule reports its first offending entry in column
%   order. On a sparse W every test reads the stored entries only, and
%   none makes more than a copy of W.
sums = full(sum(W, 1));
if ~all(isfinite(sums))
  % A NaN or infinite entry makes its column's sum NaN or infinite, and so
  % can finite weights whose sum overflows: look at the entries.
  [row, col] = find(isnan(W) | isinf(W), 1);
  if ~isempty(row)
    error([helper ':' ids{1}], 'W(%d,%d) is %g: every weight must be finite.', ...
          row, col, double(W(row, col)));
  end
end
bad = find(diag(W), 1);
if ~isempty(bad)
  error([helper ':' ids{2}], ...
        'W(%d,%d) is not zero: the diagonal must be zero (a node cannot be its own neighbour).', ...
        bad, bad);
end
% Against the transpose a block of columns at a time: the comparison of
% whole matrices would make a table as large as both.
transposed = W.';
numNodes = size(W, 2);
block = columnBlock();
for first = 1:block:numNodes
  columns = first:min(numNodes, first + block - 1);
  [row, col] = find(W(:, columns) ~= transposed(:, columns), 1);
  if ~isempty(row)
    col = col + first - 1;
    error([helper ':' ids{3}], 'W must be symmetric: W(%d,%d) is %g but W(%d,%d) is %g.', ...
          row, col, double(W(row, col)), col, row, double(W(col, row)));
  end
end
end
