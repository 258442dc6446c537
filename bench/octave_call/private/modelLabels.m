function [name, labels] = modelLabels(model)
%MODELLABELS  A model of two_builds: its name in numberingModel and its labels.
%   'volume-own-3labels' is numberingModel's 'volume-own' with 3 labels; a
%   name without '-<k>labels' has 2.
found = regexp(model, '^(.*)-(\d+)labels$', 'tokens', 'once');
if isempty(found)
  [name, labels] = deal(model, 2);
else
  [name, labels] = deal(found{1}, str2double(found{2}));
end
if ~any(strcmp(name, numberingModel())) || labels < 2
  error('two_builds: no model %s (the models: %s, each also as <name>-<k>labels, k >= 2)', model, ...
        strjoin(numberingModel(), ', '));
end
end
