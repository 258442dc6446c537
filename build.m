function build(outdir)
%BUILD  Compile the pottsAnneal module from this repository's sources.
%   build compiles pottsAnneal for the running MATLAB or Octave into the
%   folder hosts/ of this repository, beside its help file pottsAnneal.m.
%   Afterwards put that folder (and matlab/, which holds the helpers) on
%   the path:
%
%     build
%     addpath(fullfile(pwd, 'hosts'), fullfile(pwd, 'matlab'))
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
% The module's files, as sources.list names them for every build.
files = @(varargin) moduleFiles(root, varargin{:});
helpFile = files('help');
helpFile = helpFile{1};
if nargin < 1 || isempty(outdir)
  outdir = fileparts(helpFile);
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end

% The MEX module: the core (the run, the sampler, the model, and beneath
% them the host-services interface and the random source), the gateway and
% its adapter over MEX arrays. The .oct: the same with the adapter over
% Octave's values. A module is rebuilt when any of its files is newer.
mexFiles = files('core', 'gateway', 'mex', 'octave');
octFiles = [files('core', 'gateway', 'octave', 'oct'), {helpFile}, files('help-generator')];
mexSources = cppOnly(files('core', 'gateway', 'mex'));
octSources = cppOnly(files('core', 'gateway', 'oct'));

helpCopy = fullfile(outdir, 'pottsAnneal.m');
if ~strcmp(helpCopy, helpFile) && newerThan({helpFile}, helpCopy)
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
  if newerThan(mexFiles, mexModule)
    mex(include, '-o', mexModule, mexSources{:});
    built{end + 1} = mexModule;
  end
  octModule = fullfile(outdir, 'pottsAnneal.oct');
  if newerThan(octFiles, octModule)
    % The .oct's help is the help file's text, as help shows it for the .mex.
    helpDir = tempname();
    mkdir(helpDir);
    removeHelpDir = onCleanup(@() removeFolder(helpDir));
    generator = files('help-generator');
    addpath(fileparts(generator{1}));
    removeGeneratorPath = onCleanup(@() rmpath(fileparts(generator{1})));
    writeHelpHeader(helpFile, fullfile(helpDir, 'pottsAnneal_help.h'));
    [output, status] = mkoctfile(include, ['-I' helpDir], '-o', octModule, octSources{:});
    if status ~= 0
      error('build:failed', 'mkoctfile failed to build %s:\n%s', octModule, output);
    end
    built{end + 1} = octModule;
  end
elseif newerThan(mexFiles, mexModule)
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

function list = moduleFiles(root, varargin)
% The files of the given parts of sources.list, as full paths, in the
% list's order.
nl = char(10);
lines = strsplit(strrep(fileread(fullfile(root, 'sources.list')), char(13), ''), nl);
list = {};
for k = 1:numel(lines)
  words = strsplit(strtrim(lines{k}));
  if numel(words) >= 2 && ~strncmp(words{1}, '#', 1) && any(strcmp(words{1}, varargin))
    list{end + 1} = fullfile(root, words{2});
  end
end
end

function sources = cppOnly(files)
sources = files(~cellfun(@isempty, regexp(files, '\.cpp$', 'once')));
end

function removeFolder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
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
