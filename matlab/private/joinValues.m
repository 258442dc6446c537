function values = joinValues(cells, dim)
%JOINVALUES  The values of cells of rows (dim 2) or columns (dim 1), end to end, as a row of doubles.
%   The cells hold real, full numeric arrays of any class, as pottsAnneal
%   has checked them. Each is converted on its own: joined as they are,
%   one cell of an integer class would turn the whole into that class and
%   saturate the others' values.
if ~all(cellfun('isclass', cells, 'double'))
  cells = cellfun(@double, cells, 'UniformOutput', false);
end
values = reshape(cat(dim, cells{:}), 1, []);
end
