% The Octave package as a user installs it, on an Octave of its own: pkg
% install into a throw-away prefix, pkg load, the module, helpers, help and
% demo, then pkg uninstall, after which nothing of it is left.
% Set before running: tarball (the package), prefix (an empty folder),
% version (the project's).
pkg('prefix', prefix, prefix);
pkg('local_list', fullfile(prefix, 'local_packages'));
pkg('global_list', fullfile(prefix, 'global_packages'));
evalc('pkg(''install'', tarball);');
installed = pkg('list');
expect(numel(installed) == 1 && strcmp(installed{1}.name, 'pottsanneal') ...
       && strcmp(installed{1}.version, version), ...
       'pkg list does not show pottsanneal %s alone', version);

pkg load pottsanneal
checkInstalledModule(fileparts(which('pottsAnneal')), version, 'package');
expect(strncmp(which('pottsAnneal'), prefix, numel(prefix)), ...
       'pottsAnneal is %s, outside the package prefix', which('pottsAnneal'));
expect(~isempty(strfind(evalc('news pottsanneal'), ['pottsAnneal ' version])), ...
       'news pottsanneal does not show version %s', version);

% The demo, shipped as a function; it writes its picture where it is told.
picture = fullfile(prefix, 'demo.png');
evalc('result = pottsAnnealDemo(picture);');
expect(result.correct > 0.95, 'the demo labels %.3f of its pixels correctly', result.correct);
expect(exist(picture, 'file') == 2, 'the demo wrote no picture');
delete(picture);

clear pottsAnneal
evalc('pkg(''uninstall'', ''pottsanneal'');');
expect(isempty(which('pottsAnneal')) && isempty(which('pottsGrid')), ...
       'pottsAnneal or pottsGrid is still on the path after pkg uninstall');
expect(isempty(pkg('list')), 'pkg list still shows a package');
left = dir(prefix);
left = setdiff({left.name}, {'.', '..', 'local_packages', 'global_packages'});
expect(isempty(left), 'pkg uninstall left %s in the prefix', strjoin(left, ', '));
finishTests('test_octave_package');
