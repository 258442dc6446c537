function checkInstalledModule(folder, version, where)
%CHECKINSTALLEDMODULE  Checks of pottsAnneal as installed into FOLDER.
%   checkInstalledModule(folder, version, where) expects pottsAnneal to be
%   the .oct in FOLDER, with the .mex and the help file beside it, the help
%   text to end with the version, a first call to give the row the
%   in-process tests record, and the helpers to be callable. WHERE names the
%   installation in the failure lines.
module = which('pottsAnneal');
[moduleDir, ~, ext] = fileparts(module);
expect(strcmp(moduleDir, folder) && strcmp(ext, '.oct'), ...
       '%s: pottsAnneal is %s, not the .oct in %s', where, module, folder);
expect(exist(fullfile(folder, 'pottsAnneal.mex'), 'file') > 0, ...
       '%s: no pottsAnneal.mex beside the .oct', where);
expect(exist(fullfile(folder, 'pottsAnneal.m'), 'file') == 2, ...
       '%s: no help file beside the module', where);

helpText = evalc('help pottsAnneal');
expect(~isempty(strfind(helpText, 'POTTSANNEAL  Low-energy labelling')), ...
       '%s: help pottsAnneal does not show the H1 line', where);
expect(~isempty(strfind(helpText, ['pottsAnneal ' version])), ...
       '%s: help pottsAnneal does not name version %s', where, version);

% The module's first call in this session: the recorded row.
[adjMat, lambda, local, temp, burning_time] = ringProblem();
[printed, best, min_energy] = callCaptured(adjMat, lambda, local, temp, burning_time);
expectEqual(best, [2 2 1 1 1 1 2 1], [where ': recorded row']);
expectEqual(min_energy, -1.6958368660043295, [where ': recorded energy']);
expect(~isempty(strfind(printed, 'energy found: -1.6958')), ...
       '%s: printed "%s"', where, strtrim(printed));
expect(abs(pottsEnergy(adjMat, lambda, local, best) - min_energy) <= 1e-9, ...
       '%s: pottsEnergy disagrees with the returned energy', where);

% Every helper shipped is on the path and its help is shown.
helpers = dir(fullfile(fileparts(which('pottsGrid')), 'potts*.m'));
expect(numel(helpers) >= 3, '%s: helpers missing beside pottsGrid', where);
for k = 1:numel(helpers)
  [~, name] = fileparts(helpers(k).name);
  text = evalc(sprintf('help %s', name));
  expect(~isempty(strfind(text, upper(name))), '%s: help %s shows no H1 line', where, name);
end
[gridAdj, gridLambda] = pottsGrid([3 4]);
gridLocal = pottsGaussianLocal(zeros(3, 4), [0 1], 0.5);
expect(numel(gridAdj) == 12 && numel(gridLambda) == 12 && numel(gridLocal) == 12, ...
       '%s: the helpers do not build a 3 x 4 grid model', where);
end
