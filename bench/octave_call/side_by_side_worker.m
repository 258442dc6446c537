function seconds = side_by_side_worker(w, threads_list, steps)
%SIDE_BY_SIDE_WORKER  One worker of side_by_side (a function of its own: the
%   parallel package's workers do not see private functions): its best time
%   of a call for each count.
[adjMat, lambda] = pottsGrid([1000 1000], 4, 1);
rand('seed', w);
local = num2cell(0.05 + 0.95 * rand(2, 1e6), 1);
seconds = inf(1, numel(threads_list));
first = [];
for repeat = 1:2
  for k = 1:numel(threads_list)
    tic;
    best = pottsAnneal(adjMat, lambda, local, [1 0.5], [steps steps], 'Threads', threads_list(k), ...
                       'Display', 'off', 'Seed', w);
    seconds(k) = min(seconds(k), toc);
    if isempty(first)
      first = best;
    elseif ~isequal(best, first)
      error('side_by_side: worker %d, Threads %g: labels unlike those of the first call', w, threads_list(k));
    end
  end
end
end
