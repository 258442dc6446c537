function model = readSparseModel(helper, W, lambda, local, labels)
%READSPARSEMODEL  A model in the compact form, checked: a sparse weight matrix W, lambda [], local a matrix or cells.
%   W (in adjMat's place) is a sparse N x N matrix of real doubles,
%   symmetric, with a zero diagonal and finite entries: W(j, i) ~= 0 is the
%   edge {i, j} with its weight. lambda must be []. local is either a full
%   K x N matrix P of real doubles, column i the potentials of node i (>= 0,
%   not NaN), or the 1 x N cell array of the cell form, which pottsAnneal
%   checks (it needs the built module); with labels given (one per node,
%   as a column), so are they. An error is helper:adjMat, :lambda, :local
%   or :labels, after the argument at fault, in that order.
%
%   model.W and model.local are the arguments, model.numNodes is N,
%   model.numValues the label count of every node (a 1 x N row),
%   model.localIsMatrix tells the two forms of local apart, and
%   model.labels holds the labels given, as a row of doubles.
if ~isa(W, 'double') || ~isreal(W)
  error([helper ':adjMat'], 'a sparse W must hold real doubles, not %s values.', ...
        nonNumericCause(W));
end
if ndims(W) ~= 2 || size(W, 1) ~= size(W, 2)
  error([helper ':adjMat'], 'W must be a square N x N matrix, not %s.', describeShape(W));
end
numNodes = size(W, 1);
checkNodeCount(helper, 'adjMat', numNodes, 'W');
requireWeightMatrix(helper, W, {'adjMat', 'adjMat', 'adjMat'});
if ~(isa(lambda, 'double') && isequal(size(lambda), [0 0]))
  error([helper ':lambda'], 'lambda must be [] with a sparse W, which holds the weights; it is %s.', ...
        describeShape(lambda));
end

model.W = W;
model.local = local;
model.numNodes = numNodes;
model.localIsMatrix = ~iscell(local);
if iscell(local)
  % pottsAnneal checks the cells (and the labels) on a graph without edges:
  % its messages are those of the cell form.
  start = ones(1, numNodes);
  if nargin == 5
    if isnumeric(labels) || islogical(labels)
      labels = full(labels(:));
    end
    start = labels;
  end
  annealFor(helper, repmat({zeros(1, 0)}, 1, numNodes), [], local, zeros(1, 0), zeros(1, 0), ...
            'InitialLabels', start, 'Display', 'off');
  model.numValues = cellfun('size', local, 1);
  model.labels = double(start(:).');
  return;
end
numValues = size(local, 1);
if ~isa(local, 'double') || ~isreal(local) || issparse(local) || ndims(local) ~= 2 || ...
    size(local, 2) ~= numNodes || (numValues == 0 && numNodes > 0)
  error([helper ':local'], ...
        ['P must be a full K x %d matrix of real doubles (a row per label, a column per node of W) ' ...
         'or a 1 x %d cell array, not %s.'], numNodes, numNodes, describeMatrix(local));
end
if ~all(local(:) >= 0)
  [value, node] = ind2sub(size(local), find(~(local >= 0), 1));
  error([helper ':local'], 'P(%d,%d) must be a potential >= 0, not NaN or negative; it is %g.', ...
        value, node, local(value, node));
end
model.numValues = repmat(numValues, 1, numNodes);
if nargin == 5
  model.labels = readLabels(helper, labels, model.numValues);
end
end

function text = describeMatrix(value)
% The shape and class, and whether it is sparse or complex.
text = describeShape(value);
if issparse(value)
  text = ['a sparse ' text];
end
if isnumeric(value) && ~isreal(value)
  text = ['a complex ' text];
end
end
