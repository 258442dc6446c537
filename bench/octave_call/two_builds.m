function two_builds(dirA, dirB, models, threads, steps, rounds)
%TWO_BUILDS  Two builds of pottsAnneal timed in whole Octave calls, taking turns on the same models.
%   two_builds(dirA, dirB) times the module in dirA (build A) against the
%   module in dirB (build B), each in Octave processes of its own (Octave
%   cannot load two modules of one name in one process), the processes
%   alternating A, B, A, B on each model. Each process builds the model
%   and times, in that process, calls of 2 stages of 10^8 steps
%   (temperatures 1 and 0.5, 'Seed' 1) with 'Threads', T against
%   'Threads', 1, best of two, less the same call with 'Threads', 1 and
%   no steps (best of two); see two_builds_worker. The labels, min_energy
%   and the stage record but its threads row must be equal on every
%   thread count and in every process of both builds, or it stops with an
%   error.
%
%   The models are numberings.m's (private/numberingModel.m), 2 labels,
%   weights in 16 levels; a name with '-<k>labels' after it has k labels.
%   By default:
%     volume-own-3labels  the 128^3 volume in its own numbering, 3 labels
%     volume-own          the same volume, 2 labels
%     grid-columns        the 1000 x 1000 grid in its own numbering
%
%   Prints `uptime` before and after, a line for each process (its load,
%   the seconds of the call without steps, and those on 1 thread and on
%   each T less it, and the threads rows), and a markdown table: model, T,
%   build A's speed-up (T threads against 1, in the same process) and ns
%   a step on T threads (its seconds less the call without steps, over
%   the 2 x steps steps), build B's, and the ratio B / A of the
%   speed-ups. With several rounds a speed-up is the median over the
%   build's processes, the smallest and largest beside it; ns a step the
%   median too.
%
%   dirA, dirB: folders holding pottsAnneal.oct (or .mex), e.g. build/ or
%            one made by build_commit.sh; a file 'commit' there names the build.
%   models:  a cell array of model names (default the three above).
%   threads: the counts T (default 8 and 12, and 15 on a machine of 15
%            cores or more).
%   steps:   steps a stage (default 1e8); fewer for a quick look.
%   rounds:  processes of each build on each model (default 2).
%
%   bash bench/octave_call/build_commit.sh 793c8ee /tmp/m-793c8ee
%   octave-cli --path bench/octave_call --eval "two_builds('/tmp/m-793c8ee', 'build')"
%   bash bench/octave_call/two_builds.sh /tmp/m-793c8ee build grid-columns 8   (the grid, T = 8)
if nargin < 2
  print_usage();
end
if nargin < 3 || isempty(models)
  models = {'volume-own-3labels', 'volume-own', 'grid-columns'};
end
if ischar(models)
  models = {models};
end
if nargin < 4 || isempty(threads)
  threads = [8 12];
  if nproc() >= 15
    threads(end + 1) = 15;
  end
end
if nargin < 5 || isempty(steps)
  steps = 1e8;
end
if nargin < 6 || isempty(rounds)
  rounds = 2;
end
cellfun(@modelLabels, models, 'UniformOutput', false);   % every name known before any process starts
here = fileparts(mfilename('fullpath'));
matlabDir = fullfile(here, '..', '..', 'matlab');
builds = struct('dir', {make_absolute_filename(dirA), make_absolute_filename(dirB)}, 'name', '');
for b = 1:2
  if ~exist(fullfile(builds(b).dir, 'pottsAnneal.oct'), 'file') && ...
     ~exist(fullfile(builds(b).dir, 'pottsAnneal.mex'), 'file')
    error('two_builds: no pottsAnneal.oct or pottsAnneal.mex in %s', builds(b).dir);
  end
  builds(b).name = buildName(builds(b).dir);
end
% Each process runs in a folder of its own: a module in the caller's folder
% would come before the build's on the path.
work = tempname();
mkdir(work);
cleanup = onCleanup(@() removeFolder(work));

printf('A: %s (%s)\nB: %s (%s)\n', builds(1).name, builds(1).dir, builds(2).name, builds(2).dir);
printf('nproc %d; T = %s; 2 stages of %d steps (temperatures 1 and 0.5), ''Seed'' 1; %d rounds A, B\n', ...
       nproc(), mat2str(threads), steps, rounds);
loadBefore = loadText();
printf('load before: %s\n\n', loadBefore);

% speedUps{m, b}(r, t), nsPerStep likewise: build b's round r of model m at threads(t).
[speedUps, nsPerStep] = deal(cell(numel(models), 2));
for m = 1:numel(models)
  first = [];
  for r = 1:rounds
    for b = 1:2
      load1 = loadAverage();
      [timing, result] = runProcess(builds(b).dir, models{m}, threads, steps, work, matlabDir, here);
      if isempty(first)
        first = struct('result', result, 'who', sprintf('%s round %d', builds(b).name, r));
      elseif ~isequal(result, first.result)
        error(['two_builds: %s: %s round %d gave other results than %s ' ...
               '(min_energy %.10g and %.10g, %d labels differ)'], models{m}, builds(b).name, r, ...
              first.who, result.min_energy, first.result.min_energy, ...
              labelsDiffering(result.labels, first.result.labels));
      end
      one = timing.one - timing.empty;
      many = timing.many - timing.empty;
      speedUps{m, b}(r, :) = one ./ many;
      nsPerStep{m, b}(r, :) = 1e9 * many / (2 * steps);
      printf('%s, %s round %d: load %.2f; %d nodes, %d edges, %d labels, built in %.1f s; no steps %.3f s, ', ...
             models{m}, builds(b).name, r, load1, timing.nodes, timing.edges, timing.labels, timing.build, ...
             timing.empty);
      printf('1 thread %.3f s, T %s s; threads rows %s\n', one, mat2str(many, 4), ...
             strjoin(timing.threadsRows, ' / '));
    end
  end
  printf('%s: results equal on every count, in every process of both builds; min_energy %.4f\n', ...
         models{m}, first.result.min_energy);
end
loadAfter = loadText();

printf('\n| model | T | A: %s speed-up | A ns a step | B: %s speed-up | B ns a step | B / A |\n', ...
       builds(1).name, builds(2).name);
printf('|---|---:|---:|---:|---:|---:|---:|\n');
for m = 1:numel(models)
  for t = 1:numel(threads)
    a = speedUps{m, 1}(:, t);
    b = speedUps{m, 2}(:, t);
    printf('| %s | %d | %s | %.2f | %s | %.2f | %.3f |\n', models{m}, threads(t), spread(a), ...
           median(nsPerStep{m, 1}(:, t)), spread(b), median(nsPerStep{m, 2}(:, t)), median(b) / median(a));
  end
end
printf('\nload before: %s\nload after:  %s\n', loadBefore, loadAfter);
end

function [timing, result] = runProcess(moduleDir, model, threads, steps, work, matlabDir, here)
% One worker process on one build; its timing and results, read back from its file.
outFile = fullfile(work, 'process.bin');
if exist(outFile, 'file')
  delete(outFile);
end
command = sprintf(['cd %s && octave-cli --no-init-file --no-history --quiet --path %s --path %s ' ...
                   '--path %s --eval "two_builds_worker(''%s'', %s, %d, ''%s'')" 2>&1'], ...
                  quoted(work), quoted(here), quoted(matlabDir), quoted(moduleDir), model, ...
                  mat2str(threads), steps, outFile);
[status, output] = system(command);
if status ~= 0 || ~exist(outFile, 'file')
  error('two_builds: the process of %s on %s failed (status %d):\n%s', moduleDir, model, status, output);
end
saved = load(outFile);
[timing, result] = deal(saved.timing, saved.result);
if ~strncmp(timing.module, [moduleDir filesep], numel(moduleDir) + 1)
  error('two_builds: the process meant for %s called %s', moduleDir, timing.module);
end
end

function name = buildName(dir)
% The build's name: the commit in its file 'commit' (build_commit.sh writes
% one), else the folder's name.
name = dir;
file = fullfile(dir, 'commit');
if exist(file, 'file')
  name = strtrim(fileread(file));
  name = name(1:min(7, end));
else
  [~, name] = fileparts(dir);
end
end

function count = labelsDiffering(a, b)
% How many labels differ; NaN where the labellings are not of one size.
count = NaN;
if isequal(size(a), size(b))
  count = nnz(a ~= b);
end
end

function text = spread(values)
% The median, with the smallest and largest beside it when there are several.
text = sprintf('%.2f', median(values));
if numel(values) > 1
  text = sprintf('%s (%.2f-%.2f)', text, min(values), max(values));
end
end

function text = quoted(path)
% The path as one word of the shell.
text = ['''' strrep(path, '''', '''\''''') ''''];
end

function removeFolder(dir)
confirm_recursive_rmdir(false, 'local');
rmdir(dir, 's');
end
