function side_by_side(workers, threads_list, steps)
%SIDE_BY_SIDE  Calls side by side in worker processes of Octave's parallel package.
%   side_by_side(workers, threads_list, steps), with a module and matlab/ on
%   the path: each of `workers` processes (pararrayfun) builds its own
%   1000 x 1000 grid with 2 labels and times calls of two stages of `steps`
%   steps, 'Seed' w, with each 'Threads' count of threads_list in turn,
%   best of two; prints the median and the largest time of a call over the
%   workers for each count, with the load. Calls of every count give the
%   same labels. With workers x cores more threads wanted than cores, the
%   calls that want every core should take no longer than one thread's;
%   run it beside an unrelated CPU load (busy loops) for a machine busy
%   with other programs.
%
%     octave-cli --path build --path matlab --eval "side_by_side(15, [1 0], 2.5e7)"
pkg load parallel
[~, load_before] = system('cut -d" " -f1-4 /proc/loadavg');
results = pararrayfun(workers, @(w) side_by_side_worker(w, threads_list, steps), 1:workers, 'UniformOutput', false);
seconds = cat(1, results{:});
for k = 1:numel(threads_list)
  printf('| %d | %g | %.3f | %.3f |\n', workers, threads_list(k), median(seconds(:, k)), max(seconds(:, k)));
end
printf('load before: %s', load_before);
end
