% build.m from Octave: it compiles the module into a folder of its own, with
% the help file beside it, skips the work when nothing changed, and the
% module it builds gives the recorded row on a fresh load.
% Run with the repository root and this folder on the path.
outdir = tempname();
evalc('build(outdir);');
module = fullfile(outdir, ['pottsAnneal.' mexext()]);
expect(exist(module, 'file') == 3, 'build.m made the module');
expect(exist(fullfile(outdir, 'pottsAnneal.m'), 'file') == 2, 'build.m put the help file beside it');
expect(~isempty(strfind(evalc('build(outdir);'), 'up to date')), 'a second build.m does nothing');

addpath(outdir);
expect(strcmp(which('pottsAnneal'), module), 'the built module is the one called');
[adjMat, lambda, local, temp, burning_time] = ringProblem();
[~, best, min_energy] = callCaptured(adjMat, lambda, local, temp, burning_time);
expectEqual(best, [2 2 1 1 1 1 2 1], 'the built module: recorded row');
expectEqual(min_energy, -1.6958368660043295, 'the built module: recorded energy');
clear pottsAnneal
rmpath(outdir);
confirm_recursive_rmdir(false);
rmdir(outdir, 's');
finishTests('test_build_script');
