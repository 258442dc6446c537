function values = readCellValues(helper, cells, name, dim)
%READCELLVALUES  The values of a model's cells end to end, as a row of doubles.
%   cells holds rows (dim 2) or columns (dim 1). Every cell that holds a
%   value must be a real, full numeric array of any class, which is what
%   pottsAnneal reads; an empty cell holds nothing to read, whatever its
%   class. Each cell is converted on its own: joined as they are, one cell
%   of an integer class would turn the whole into that class and saturate
%   the others' values. An error names the first bad cell, as name{i}.
if all(cellfun('isclass', cells, 'double')) && all(cellfun('isreal', cells))
  values = joinCells(cells, dim);
  if issparse(values)
    % The usual case pays one test; the search only runs on a failure.
    bad = find(~cellfun('isempty', cells) & cellfun(@issparse, cells), 1);
    failAt(helper, name, bad, 'sparse');
    values = full(values);
  end
  return;
end
held = find(~cellfun('isempty', cells));
bad = held(find(~cellfun(@isRealFull, cells(held)), 1));
if ~isempty(bad)
  failAt(helper, name, bad, cellCause(cells{bad}));
end
values = joinCells(cellfun(@double, cells(held), 'UniformOutput', false), dim);
end

function values = joinCells(cells, dim)
values = cat(dim, cells{:});
values = reshape(values, 1, []);
end

function ok = isRealFull(value)
ok = isnumeric(value) && isreal(value) && ~issparse(value);
end

function cause = cellCause(value)
cause = nonNumericCause(value);
if isempty(cause)
  cause = 'sparse';
end
end

function failAt(helper, name, i, cause)
% No error for i empty: no cell that holds a value is at fault.
if ~isempty(i)
  error([helper ':' name], ...
        '%s{%d} must hold real numbers in a full numeric array (double, single or an integer class), not %s.', ...
        name, i, cause);
end
end
