function [empty, seconds, results, threadsRows] = timeThreadCounts(anneal, counts, burn, emptyThreads, who)
%TIMETHREADCOUNTS  One model's calls on several counts of threads, timed whole in this process.
%   anneal(t, burning_time) calls pottsAnneal on the model with 'Threads', t.
%   Two rounds, each the call without steps ('Threads', emptyThreads) and
%   then the call with burning_time burn on each count of counts in turn;
%   each time is the best of the two rounds:
%     empty         seconds of the call without steps
%     seconds(k)    seconds of the call on counts(k) threads
%     results{k}    its labels, min_energy and stage record but the threads row
%     threadsRows{k} the threads rows of its two calls
%   Two calls on one count, or calls on counts(k) and counts(1), that
%   differ in a result stop it with an error that begins with who.
empty = Inf;
seconds = Inf(1, numel(counts));
[results, threadsRows] = deal(cell(1, numel(counts)));
for r = 1:2
  started = tic;
  anneal(emptyThreads, zeros(size(burn)));
  empty = min(empty, toc(started));
  for k = 1:numel(counts)
    started = tic;
    [best, energy, stages] = anneal(counts(k), burn);
    seconds(k) = min(seconds(k), toc(started));
    threadsRows{k}{end + 1} = stages.threads;
    got = struct('labels', best, 'min_energy', energy, 'stages', rmfield(stages, 'threads'));
    if isempty(results{k})
      results{k} = got;
    elseif ~isequal(results{k}, got)
      error('%s: two calls on %d threads with the same seed gave different results', who, counts(k));
    end
  end
end
for k = 2:numel(counts)
  if ~isequal(results{k}, results{1})
    error(['%s: ''Threads'', %d and ''Threads'', 1 gave different results ' ...
           '(min_energy %.10g and %.10g, %d labels differ)'], who, counts(k), results{k}.min_energy, ...
          results{1}.min_energy, nnz(results{k}.labels ~= results{1}.labels));
  end
end
end
