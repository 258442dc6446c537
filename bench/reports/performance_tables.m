function performance_tables(benchmarkJson, mexDir, octDir)
%PERFORMANCE_TABLES  The performance tables of bench/reports/performance_report.sh, as markdown.
%   performance_tables(benchmarkJson, mexDir, octDir) prints
%   1. from the JSON output of potts_bench (the C++ benchmarks of the
%      sampler): Metropolis steps per second on 4-neighbour grids, against
%      the literal step whose node draw scans node_probs from its start and
%      against a hand-written step on flat arrays, measured in the same run;
%      the fixed cost of an annealing stage; the core's peak memory;
%   2. measured here, through both modules (the .mex in mexDir, the .oct in
%      octDir, each put on the path in turn, in this one process): the cost
%      of a call with an empty schedule (argument intake, model, start and
%      sampler), per node, and the .oct's time as a share of the .mex's;
%      and, in a fresh Octave process per module and size
%      (call_peak_memory), the growth of the peak resident memory during
%      such a call.
%   Needs the helpers in matlab/ and bench/octave_call/ on the path, no module.
%   Each table and its notes stand between the markers that
%   bench/reports/write_tables.py reads (sampler-grids, octave-call).

report = jsondecode(fileread(benchmarkJson));
runs = report.benchmarks;
if isstruct(runs)
  runs = num2cell(runs);
end

fprintf('### Sampler (C++ benchmarks, 4-neighbour grids)\n\n');
fprintf('<!-- begin table: sampler-grids -->\n');
fprintf(['| nodes | labels | steps/s | steps/s, no prefetch | steps/s, varied weights | ' ...
         'literal scan steps/s | speed-up over literal | flat-array steps/s | ' ...
         'stage fixed cost (us) | peak B/node | peak B/node, varied weights |\n']);
fprintf('|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n');
sides = [32 100 181 316 1000];
for labels = [2 8]
  for side = sides
    nodes = side^2;
    grid = sprintf('/side:%d/labels:%d', side, labels);
    prefetched = counter(runs, {['BM_Step' grid], ['BM_Step' grid '/prefetch:1']}, 'per_step');
    plain = counter(runs, {['BM_StepWithoutPrefetch' grid], ['BM_Step' grid '/prefetch:0']}, ...
                    'per_step');
    literal = counter(runs, {['BM_LinearScanStep' grid]}, 'per_step');
    flat = counter(runs, {['BM_FlatStep' grid], ['BM_FlatStep' grid '/prefetch:0'], ...
                          ['BM_FlatStep' grid '/prefetch:1']}, 'per_step');
    varied = counter(runs, {['BM_StepVariedWeights' grid]}, 'per_step');
    stage = counter(runs, {['BM_StageFixedCost' grid]}, 'per_node');
    peakVaried = max(counter(runs, {['BM_MemoryVariedWeights' grid]}, 'built_peak_B_per_node'), ...
                     counter(runs, {['BM_MemoryVariedWeights' grid]}, 'run_peak_B_per_node'));
    peak = max(counter(runs, {['BM_Memory' grid]}, 'built_peak_B_per_node'), ...
               counter(runs, {['BM_Memory' grid]}, 'run_peak_B_per_node'));
    best = min(prefetched, plain);
    fprintf('| %d | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n', nodes, labels, ...
            rate(prefetched), rate(plain), rate(varied), rate(literal), ratio(literal / best), ...
            rate(flat), formatted(stage * nodes * 1e6, '%.0f'), formatted(peak, '%.0f'), ...
            formatted(peakVaried, '%.0f'));
  end
end
fprintf(['\nsteps/s: the sampler''s step as built (from 512 KB of node records on, 8192 ' ...
         'nodes of 2 labels or 4096 of 8, it prefetches the data of coming steps), after a ' ...
         'sweep, the best of three runs; no prefetch: the same with ' ...
         'prefetching off; the speed-up is that of the faster of the two. Every weight is ' ...
         '1.0 (one pair factor per temperature) but in the varied-weights columns, where ' ...
         'weights differ from edge to edge (a factor per weight class). ' ...
         'Literal scan: the step with the node drawn by scanning node_probs from its start ' ...
         '(measured up to 32761 nodes; from 32768 nodes on the node comes from two generator ' ...
         'values, with no scan). Flat-array: a hand-written step on plain arrays making ' ...
         'the same moves with an exp per neighbour, as the step did before its pair factors ' ...
         'were computed once per temperature. Stage fixed cost: one stage without steps (tempering, getState, ' ...
         'energy, copy of the best labelling). Peak B/node: the larger of the peak while ' ...
         'building graph, model and sampler and the peak of the run.\n']);
fprintf('<!-- end table: sampler-grids -->\n\n');

fprintf('### Call from Octave (2 labels, 4-neighbour grid, empty schedule)\n\n');
fprintf('<!-- begin table: octave-call -->\n');
fprintf(['| nodes | .mex call (ms) | .oct call (ms) | .oct / .mex | .mex ns per node | ' ...
         '.oct ns per node | .mex peak growth (B/node) | .oct peak growth (B/node) |\n']);
fprintf('|---:|---:|---:|---:|---:|---:|---:|---:|\n');
folders = {mexDir, octDir};
for side = sides
  nodes = side^2;
  [adjMat, lambda] = pottsGrid([side side], 4, 1);
  local = num2cell(0.05 + 0.95 * rand(2, nodes), 1);
  seconds = [inf inf];
  for m = 1:2
    % Loaded before the timed calls.
    useModule(folders{m});
    evalc('pottsAnneal(cell(1, 0), cell(1, 0), cell(1, 0), 1, 0);');
    for repeat = 1:3
      started = tic;
      emptyScheduleCall(adjMat, lambda, local);
      seconds(m) = min(seconds(m), toc(started));
    end
  end
  useModule('');
  growth = [freshCallGrowth(mexDir, side), freshCallGrowth(octDir, side)];
  fprintf('| %d | %.2f | %.2f | %.3f | %.0f | %.0f | %s | %s |\n', nodes, 1e3 * seconds, ...
          seconds(2) / seconds(1), 1e9 * seconds / nodes, memoryFigure(growth(1) / nodes), ...
          memoryFigure(growth(2) / nodes));
end
fprintf(['\nOne call with temp and burning_time 1 x 0: argument checks and intake, the ' ...
         'model, the random start, the sampler''s tables and the result; no stage runs. ' ...
         'Times: the best of three calls of each module, loaded beforehand, in one Octave process. ' ...
         'Peak memory growth: the rise of the peak resident set during the call, in a ' ...
         'fresh Octave process per module and size (Linux /proc; the arguments already ' ...
         'exist). The .mex''s is mostly Octave''s: its MEX interface gives every cell of ' ...
         'the three cell-array arguments an array of its own, kept until the call ' ...
         'returns; the .oct reads the cells where they are.\n']);
fprintf('<!-- end table: octave-call -->\n\n');
end

% Puts the module of `folder` alone on the path (none for ''), loaded afresh.
function useModule(folder)
persistent current
if ~isempty(current)
  rmpath(current);
end
current = folder;
if ~isempty(folder)
  addpath(folder);
end
clear pottsAnneal
end

% The peak memory growth of one call in a fresh Octave process.
function bytes = freshCallGrowth(folder, side)
bytes = NaN;
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
if ~exist(octave, 'file')
  octave = 'octave-cli';
end
command = sprintf(['"%s" --no-init-file --no-history --quiet --no-window-system ' ...
                   '--path "%s" --path "%s" --path "%s" --eval "call_peak_memory(%d)" 2>&1'], ...
                  octave, folder, fileparts(which('pottsGrid')), ...
                  fileparts(which('call_peak_memory')), side);
[~, output] = system(command);
found = regexp(output, 'peak_growth_bytes (\d+)', 'tokens', 'once');
if ~isempty(found)
  bytes = str2double(found{1});
end
end

function emptyScheduleCall(adjMat, lambda, local)
% The printed "energy found" line is kept off the report.
evalc('pottsAnneal(adjMat, lambda, local, zeros(1, 0), zeros(1, 0));');
end

function value = counter(runs, names, field)
% The smallest value of the counter over the runs of the given names (with
% or without "/iterations:n" and "/repeats:n"); NaN when none was measured.
value = NaN;
for r = 1:numel(runs)
  run = runs{r};
  name = regexprep(run.name, '(/iterations:\d+|/repeats:\d+)+$', '');
  if any(strcmp(name, names)) && isfield(run, field) && ...
      (~isfield(run, 'run_type') || strcmp(run.run_type, 'iteration'))
    value = min(value, run.(field));
  end
end
end

function text = rate(secondsPerStep)
if secondsPerStep < 1e-6
  text = formatted(1 / secondsPerStep / 1e6, '%.1fM');
else
  text = formatted(1 / secondsPerStep / 1e3, '%.0fk');
end
end

function text = ratio(value)
text = formatted(value, '%.0fx');
end

function text = formatted(value, format)
if isnan(value)
  text = '-';
else
  text = sprintf(format, value);
end
end

function text = memoryFigure(bytesPerNode)
if isnan(bytesPerNode)
  text = 'n/a';
else
  text = sprintf('%.0f', bytesPerNode);
end
end
