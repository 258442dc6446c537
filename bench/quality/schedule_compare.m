function schedule_compare(modelIndex, sweeps, outFile, workDir, minCutProgram, runs, variants, which)
%SCHEDULE_COMPARE  One model and budget of the schedule comparison.
%   schedule_compare(modelIndex, sweeps, outFile, workDir, minCutProgram,
%   runs) builds model modelIndex of schedule_set, finds its exact minimum,
%   and anneals it `runs` times with pottsSchedule and with each of the 12
%   fixed geometric schedules (25 stages, T0 = 0.5, 1, 2, 4 x the median
%   |weight|, down to 0.01, 0.1, 0.3), sweeps steps per node in all. Every
%   schedule's runs start from a fresh module (clear pottsAnneal), so all
%   schedules see the same random sequence. Saves the energies, times and
%   the minimum to outFile.
%
%   schedule_compare(..., variants) adds pottsSchedule with other settings
%   of its options, each variant a cell of name-value pairs; and
%   schedule_compare(..., variants, 'tuning') takes the model from the
%   tuning set of schedule_set.
if nargin < 8
  which = 'held-out';
end
entry = schedule_set(which);
model = bench_model(entry{modelIndex, 1}, entry{modelIndex, 2}{:});
numNodes = numel(model.adjMat);
exact = potts_exact(model, workDir, minCutProgram, 120);
if isempty(exact)
  error('schedule_compare: toulbar2 did not prove the optimum of %s', model.name);
end
minimum = pottsEnergy(model.adjMat, model.lambda, model.local, exact);
% The scale of the gaps: |E min| with weights >= 0; with negative weights,
% where E min may be near 0, the sum of |weights| and of each node's
% largest cost -log L.
frustrated = any(model.edges(:, 3) < 0);
scale = abs(minimum);
if frustrated
  scale = sum(abs(model.edges(:, 3))) + sum(max(model.cost, [], 1));
end

[names, temps, times] = fixed_schedules(model, sweeps);
tic;
[temp, burning_time] = pottsSchedule(model.adjMat, model.lambda, model.local, sweeps);
helperSeconds = toc;
names = [{'pottsSchedule'}, names];
temps = [{temp}, temps];
times = [{burning_time}, times];
if nargin < 7
  variants = {};
end
for v = 1:numel(variants)
  [temps{end + 1}, times{end + 1}] = pottsSchedule(model.adjMat, model.lambda, model.local, ...
                                                   sweeps, variants{v}{:});
  names{end + 1} = sprintf('pottsSchedule(%s)', strjoin(cellfun(@num2str, variants{v}, ...
                                                  'UniformOutput', false), ', '));
end

energy = zeros(numel(names), runs);
seconds = zeros(numel(names), runs);
differ = zeros(numel(names), runs);
for s = 1:numel(names)
  clear pottsAnneal
  for r = 1:runs
    start = tic;
    evalc('best = pottsAnneal(model.adjMat, model.lambda, model.local, temps{s}, times{s});');
    seconds(s, r) = toc(start);
    energy(s, r) = pottsEnergy(model.adjMat, model.lambda, model.local, best);
    differ(s, r) = mean(best ~= exact);
  end
end
result = struct('name', model.name, 'nodes', numNodes, 'sweeps', sweeps, ...
                'minimum', minimum, 'helperSeconds', helperSeconds, 'family', entry{modelIndex, 3}, ...
                'frustrated', frustrated, 'scale', scale);
result.schedules = names;
result.energy = energy;
result.seconds = seconds;
result.differ = differ;
result.stages = cellfun(@numel, temps);
result.first = cellfun(@(t) t(1), temps);
result.last = cellfun(@(t) t(end), temps);
save('-binary', outFile, 'result');
end

function [names, temps, times] = fixed_schedules(model, sweeps)
% The 12 fixed geometric schedules of 25 stages, equal steps per stage.
stages = 25;
medianWeight = median(abs(model.edges(:, 3)));
numNodes = numel(model.adjMat);
steps = repmat(floor(sweeps * numNodes / stages), 1, stages);
names = {};
temps = {};
times = {};
for multiple = [0.5 1 2 4]
  for last = [0.01 0.1 0.3]
    first = multiple * medianWeight;
    names{end + 1} = sprintf('%g x w, to %g', multiple, last);
    temps{end + 1} = first * (last / first) .^ ((0:stages-1) / (stages - 1));
    times{end + 1} = steps;
  end
end
end
