function labels = readLabels(helper, labels, numLabels)
%READLABELS  A labelling checked as pottsAnneal checks its InitialLabels: one label 1 .. numLabels per node.
%   labels is numeric, a row, a column or any array of one label per node;
%   numLabels is the label count of every node, a row. Returned as a row of
%   doubles. An error is helper:labels with pottsAnneal's text.
if isnumeric(labels) || islogical(labels)
  labels = full(labels(:));
end
numNodes = numel(numLabels);
if ~isnumeric(labels) || ~isreal(labels)
  error([helper ':labels'], 'labels must be a real, full numeric array (double, single or an integer class)');
end
if numel(labels) ~= numNodes
  error([helper ':labels'], 'labels must be a vector of %d labels, one per node (a row or a column)', numNodes);
end
labels = double(labels).';
whole = isfinite(labels) & labels == fix(labels);
bad = find(~whole | ~(labels >= 1 & labels <= numLabels), 1);
if ~isempty(bad)
  if ~whole(bad)
    error([helper ':labels'], 'labels(%d) must be a whole number, not NaN, Inf or a fraction', bad);
  end
  error([helper ':labels'], 'labels(%d) must be a label in 1..%d', bad, numLabels(bad));
end
end
