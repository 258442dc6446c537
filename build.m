function build(outdir)
%BUILD  Compile the pottsAnneal MEX module from this repository's sources.
%   build compiles pottsAnneal for the running MATLAB or Octave into the
%   folder mex/ of this repository, beside its help file pottsAnneal.m.
%   Afterwards put that folder (and matlab/, which holds the helpers) on
%   the path:
%
%     build
%     addpath(fullfile(pwd, 'mex'), fullfile(pwd, 'matlab'))
%
%   build(OUTDIR) puts the module into OUTDIR instead, with a copy of the
%   help file. The module is rebuilt only when a source is newer than it.
%
%   MATLAB builds with its 32-bit-index interface (-compatibleArrayDims),
%   the form the gateway is written for; it needs a C++17 compiler set up
%   with "mex -setup C++". Octave builds with its own mex (mkoctfile).
%   Both compile the numbers exactly as written (no contraction into fused
%   multiply-adds), so that a build gives the same results as any other.

root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'mex');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end

% The gateway with its host services, and the core: the run, the sampler,
% the model, and beneath them the host-services interface and the random
% source.
core = {'run', 'inference', 'model', 'common'};
sources = fullfile(root, 'mex', {'pottsAnneal.cpp', 'mex_host_services.cpp'});
headers = sourcesIn(fullfile(root, 'mex'), '*.h');
for k = 1:numel(core)
  sources = [sources, sourcesIn(fullfile(root, core{k}), '*.cpp')];
  headers = [headers, sourcesIn(fullfile(root, core{k}), '*.h')];
end

module = fullfile(outdir, ['pottsAnneal.' mexext()]);
helpFile = fullfile(root, 'mex', 'pottsAnneal.m');
helpCopy = fullfile(outdir, 'pottsAnneal.m');
if exist(helpFile, 'file') && newerThan({helpFile}, helpCopy)
  copyfile(helpFile, helpCopy);
end
if ~newerThan([sources, headers], module)
  fprintf('pottsAnneal is up to date: %s\n', module);
  return;
end

include = ['-I' root];
% GCC's GNU unique symbols would keep the module loaded after
% "clear pottsAnneal", so that the next call would not start the random
% sequence afresh. macOS's clang has none, and no such flag.
gccflags = '-std=c++17 -ffp-contract=off';
if ~ismac()
  gccflags = [gccflags ' -fno-gnu-unique'];
end
if exist('OCTAVE_VERSION', 'builtin')
  % Octave's mex is mkoctfile --mex, which takes its compiler flags from
  % the environment.
  old = getenv('CXXFLAGS');
  setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' gccflags]);
  cleanup = onCleanup(@() setenv('CXXFLAGS', old));
  mex(include, '-o', module, sources{:});
else
  if ispc && isMsvc()
    cxxflags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
  else
    cxxflags = ['CXXFLAGS=$CXXFLAGS ' gccflags];
  end
  mex('-compatibleArrayDims', include, cxxflags, '-output', 'pottsAnneal', ...
      '-outdir', outdir, sources{:});
end
fprintf('built %s\n', module);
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
