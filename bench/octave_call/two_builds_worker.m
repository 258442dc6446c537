function two_builds_worker(model, threads, steps, outFile)
%TWO_BUILDS_WORKER  One Octave process of two_builds: one build on one model.
%   two_builds_worker(model, threads, steps, outFile), with one build's
%   pottsAnneal and matlab/ on the path, builds the model (a name of
%   numberingModel, or one with '-<k>labels' after it for k labels, e.g.
%   'volume-own-3labels'; 2 labels otherwise) and times, in this process,
%   calls of 2 stages of `steps` steps (temperatures 1 and 0.5, 'Seed' 1)
%   with 'Threads', 1 and with each count of threads, best of two, the
%   counts taking turns, and the same call with 'Threads', 1 and no steps
%   (best of two). The labels, min_energy and the stage record but its
%   threads row must be equal on every count, or it stops with an error.
%   Saves to outFile (Octave's binary format):
%     timing  module, labels, nodes, edges, build (seconds to build the
%             model), empty (seconds of the call without steps), one and
%             many (seconds of the calls on 1 thread and on each count,
%             the call without steps not taken off), threadsRows (the
%             stage record's threads rows of each count's calls, as text)
%     result  the labels, min_energy and the stage record but its threads
%             row, for two_builds to hold against the other processes'.
[name, labels] = modelLabels(model);
module = which('pottsAnneal');
started = tic;
[adjMat, lambda, local, numEdges] = numberingModel(name, struct(), {}, labels);
build = toc(started);

temp = [1 0.5];
counts = [1, threads(:).'];
anneal = @(t, bt) pottsAnneal(adjMat, lambda, local, temp, bt, 'Seed', 1, 'Display', 'off', ...
                              'Threads', t);
[empty, seconds, out, threadsRows] = timeThreadCounts(anneal, counts, [steps steps], 1, ...
                                                     ['two_builds_worker: ' model]);
% A count's calls may run on fewer threads where other work keeps cores busy.
threadsRows = cellfun(@(rows) strjoin(unique(cellfun(@mat2str, rows, 'UniformOutput', false), 'stable'), ...
                                       ' or '), threadsRows, 'UniformOutput', false);
result = out{1};
timing = struct('module', module, 'labels', labels, 'nodes', numel(adjMat), 'edges', numEdges, ...
                'build', build, 'empty', empty, 'one', seconds(1), 'many', seconds(2:end), ...
                'threadsRows', {threadsRows(2:end)});
save('-binary', outFile, 'timing', 'result');
end
