function build(outdir)
%BUILD  Compile the pottsAnneal module from this repository's sources.
%   build compiles pottsAnneal for the running MATLAB or Octave into the
%   folder mex/ of this repository, beside its help file pottsAnneal.m.
%   Afterwards put that folder (and matlab/, which holds the helpers) on
%   the path:
%
%     build
%     addpath(fullfile(pwd, 'mex'), fullfile(pwd, 'matlab'))
%
%   build(OUTDIR) puts the module into OUTDIR instead, with a copy of the
%   help file. A module is rebuilt only when a source is newer than it.
%
%   MATLAB builds the MEX module with its 32-bit-index interface
%   (-compatibleArrayDims), the form the gateway is written for, linked
%   with MATLAB's libut for Ctrl-C; it needs a C++17 compiler set up with
%   "mex -setup C++". Octave builds two modules into the same folder with
%   its mkoctfile: pottsAnneal.oct, over Octave's own values, which Octave
%   calls, and pottsAnneal.mex, which behaves alike. Both compile the
%   numbers exactly as written (no contraction into fused multiply-adds),
%   so that a build gives the same results as any other.

root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'mex');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end

% The gateway's host-independent part, and the core: the run, the sampler,
% the model, and beneath them the host-services interface and the random
% source. The MEX module adds its adapter and host services; the .oct its
% own adapter.
core = {'run', 'inference', 'model', 'common'};
shared = {fullfile(root, 'mex', 'gateway_intake.cpp')};
headers = sourcesIn(fullfile(root, 'mex'), '*.h');
for k = 1:numel(core)
  shared = [shared, sourcesIn(fullfile(root, core{k}), '*.cpp')];
  headers = [headers, sourcesIn(fullfile(root, core{k}), '*.h')];
end
mexSources = [fullfile(root, 'mex', {'pottsAnneal.cpp', 'mex_host_services.cpp'}), shared];
octSources = [{fullfile(root, 'mex', 'pottsAnneal_octave.cpp')}, shared];

helpFile = fullfile(root, 'mex', 'pottsAnneal.m');
helpCopy = fullfile(outdir, 'pottsAnneal.m');
if exist(helpFile, 'file') && newerThan({helpFile}, helpCopy)
  copyfile(helpFile, helpCopy);
end

include = ['-I' root];
% GCC's GNU unique symbols would keep the module loaded after
% "clear pottsAnneal", so that the next call would not start the random
% sequence afresh. macOS's clang has none, and no such flag.
gccflags = '-std=c++17 -ffp-contract=off';
if ~ismac()
  gccflags = [gccflags ' -fno-gnu-unique'];
end

mexModule = fullfile(outdir, ['pottsAnneal.' mexext()]);
built = {};
if exist('OCTAVE_VERSION', 'builtin')
  % Octave's mex is mkoctfile --mex; mkoctfile takes its compiler flags
  % from the environment.
  old = getenv('CXXFLAGS');
  setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' gccflags]);
  cleanup = onCleanup(@() setenv('CXXFLAGS', old));
  if newerThan([mexSources, headers], mexModule)
    mex(include, '-o', mexModule, mexSources{:});
    built{end + 1} = mexModule;
  end
  octModule = fullfile(outdir, 'pottsAnneal.oct');
  if newerThan([octSources, headers, {helpFile}], octModule)
    % The .oct's help is the help file's text, as help shows it for the .mex.
    helpDir = tempname();
    mkdir(helpDir);
    removeHelpDir = onCleanup(@() removeFolder(helpDir));
    writeHelpHeader(helpFile, fullfile(helpDir, 'pottsAnneal_help.h'));
    [output, status] = mkoctfile(include, ['-I' helpDir], '-o', octModule, octSources{:});
    if status ~= 0
      error('build:failed', 'mkoctfile failed to build %s:\n%s', octModule, output);
    end
    built{end + 1} = octModule;
  end
elseif newerThan([mexSources, headers], mexModule)
  if ispc && isMsvc()
    cxxflags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
  else
    cxxflags = ['CXXFLAGS=$CXXFLAGS ' gccflags];
  end
  % -lut: utIsInterruptPending, MATLAB's Ctrl-C flag.
  mex('-compatibleArrayDims', include, cxxflags, '-lut', '-output', 'pottsAnneal', ...
      '-outdir', outdir, mexSources{:});
  built{end + 1} = mexModule;
end
if isempty(built)
  fprintf('pottsAnneal is up to date: %s\n', outdir);
end
for k = 1:numel(built)
  fprintf('built %s\n', built{k});
end
end

function writeHelpHeader(helpFile, header)
% The first block of comment lines after the function line, each without
% its leading '%', as a C++ string (cmake/help_text.cmake does the same).
nl = char(10);
lines = strsplit(strrep(fileread(helpFile), char(13), ''), nl);
first = find(strncmp(lines, '%', 1), 1);
last = first;
while last < numel(lines) && strncmp(lines{last + 1}, '%', 1)
  last = last + 1;
end
text = strjoin(cellfun(@(line) line(2:end), lines(first:last), 'UniformOutput', false), nl);
fid = fopen(header, 'w');
fprintf(fid, '// Generated from pottsAnneal.m: its help text.\n#pragma once\n\n');
fprintf(fid, 'static const char kPottsAnnealHelp[] = R"potts_help(%s\n)potts_help";\n', text);
fclose(fid);
end

function removeFolder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end

function files = sourcesIn(folder, pattern)
listing = dir(fullfile(folder, pattern));
files = cellfun(@(name) fullfile(folder, name), {listing.name}, 'UniformOutput', false);
end

function newer = newerThan(files, target)
if ~exist(target, 'file')
  newer = true;
  return;
end
built = dir(target);
newer = false;
for k = 1:numel(files)
  info = dir(files{k});
  if info.datenum > built.datenum
    newer = true;
    return;
  end
end
end

function msvc = isMsvc()
compiler = mex.getCompilerConfigurations('C++', 'Selected');
msvc = ~isempty(compiler) && ~isempty(strfind(compiler(1).ShortName, 'MSVC'));
end
