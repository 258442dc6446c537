% build.m from Octave: it compiles both modules, pottsAnneal.oct and
% pottsAnneal.mex, into a folder of its own, with the help file beside
% them, skips the work when nothing changed, and the module Octave calls
% (the .oct) gives the recorded row on a fresh load, as does the .mex.
% Run with the repository root and this folder on the path.
outdir = tempname();
evalc('build(outdir);');
mex_module = fullfile(outdir, ['pottsAnneal.' mexext()]);
oct_module = fullfile(outdir, 'pottsAnneal.oct');
expect(exist(mex_module, 'file') == 3, 'build.m made the .mex');
expect(exist(oct_module, 'file') == 3, 'build.m made the .oct');
expect(exist(fullfile(outdir, 'pottsAnneal.m'), 'file') == 2, 'build.m put the help file beside them');
expect(~isempty(strfind(evalc('build(outdir);'), 'up to date')), 'a second build.m does nothing');

[adjMat, lambda, local, temp, burning_time] = ringProblem();
addpath(outdir);
expect(strcmp(which('pottsAnneal'), oct_module), 'the .oct is the module called');
% help's first line names the file; the text after it is the help file's.
helpText = @() regexprep(evalc('help pottsAnneal'), '^[^\n]*\n', '');
oct_help = helpText();
expect(~isempty(strfind(oct_help, 'POTTSANNEAL  Low-energy labelling')), ...
       'the .oct shows the help file''s text');
[~, best, min_energy] = callCaptured(adjMat, lambda, local, temp, burning_time);
expectEqual(best, [2 2 1 1 1 1 2 1], 'the built .oct: recorded row');
expectEqual(min_energy, -1.6958368660043295, 'the built .oct: recorded energy');
clear pottsAnneal
rmpath(outdir);

% The .mex alone in a folder of its own, with its help file.
mexdir = tempname();
mkdir(mexdir);
copyfile(mex_module, mexdir);
copyfile(fullfile(outdir, 'pottsAnneal.m'), mexdir);
addpath(mexdir);
expect(strcmp(which('pottsAnneal'), fullfile(mexdir, ['pottsAnneal.' mexext()])), ...
       'the .mex is called where it is alone');
[~, best, min_energy] = callCaptured(adjMat, lambda, local, temp, burning_time);
expectEqual(best, [2 2 1 1 1 1 2 1], 'the built .mex: recorded row');
expectEqual(min_energy, -1.6958368660043295, 'the built .mex: recorded energy');
expect(strcmp(helpText(), oct_help), 'the .oct''s help is the text help shows for the .mex');
clear pottsAnneal
rmpath(mexdir);

confirm_recursive_rmdir(false);
rmdir(outdir, 's');
rmdir(mexdir, 's');
finishTests('test_build_script');
