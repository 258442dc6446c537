function [model, exact, count, budgets] = expansion_set(index)
%EXPANSION_SET  The models of the comparison with alpha-expansion.
%   [model, exact] = expansion_set(index): index 1 is the demo's model
%   (bench_model('demo')), 2 onwards the models of multilabel_set, in its
%   order; exact tells whether toulbar2 proves the model's minimum (the
%   multi-label quality table finds it). [~, ~, count] = expansion_set()
%   is the number of models. All have weights >= 0. budgets: the sweeps
%   at which the comparison anneals the model.
entries = multilabel_set();
count = 1 + size(entries, 1);
model = [];
exact = false;
budgets = [1 2 5 10 20 50 100 200 500 1000 2000 5000 10000];
if nargin < 1
  return;
end
if index == 1
  model = bench_model('demo');
  budgets = [10 20 50 100 240 1000 4000];
else
  model = bench_model('grid', entries{index - 1, 1}{:});
  exact = entries{index - 1, 2};
end
end
