function schedule_compare(modelIndex, sweeps, outFile, workDir, minCutProgram, runs, variants)
%SCHEDULE_COMPARE  One model and budget of the schedule comparison.
%   schedule_compare(modelIndex, sweeps, outFile, workDir, minCutProgram,
%   runs) builds model modelIndex of schedule_set, finds its exact minimum,
%   and anneals it `runs` times with pottsSchedule and with each of the 12
%   fixed geometric schedules (25 stages, T0 = 0.5, 1, 2, 4 x the median
%   weight, down to 0.01, 0.1, 0.3), sweeps steps per node in all. Every
%   schedule's runs start from a fresh module (clear pottsAnneal), so all
%   schedules see the same random sequence. Saves the energies, times and
%   the minimum to outFile.
entry = schedule_set();
model = bench_model(entry{modelIndex, 1}, entry{modelIndex, 2}{:});
numNodes = numel(model.adjMat);
exact = potts_exact(model, workDir, minCutProgram, 120);
if isempty(exact)
  error('schedule_compare: toulbar2 did not prove the optimum of %s', model.name);
end
minimum = pottsEnergy(model.adjMat, model.lambda, model.local, exact);

[names, temps, times] = fixed_schedules(model, sweeps);
tic;
[temp, burning_time] = pottsSchedule(model.adjMat, model.lambda, model.local, sweeps);
helperSeconds = toc;
names = [{'pottsSchedule'}, names];
temps = [{temp}, temps];
times = [{burning_time}, times];
% Other settings of the helper's options, each a cell of name-value pairs.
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
                'minimum', minimum, 'helperSeconds', helperSeconds);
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
medianWeight = median(model.edges(:, 3));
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
