% What pottsAnneal calls leave behind outlives the module: their outputs (the
% row, the energy, the stage record), the text they printed, the warning they
% raised and the error they ended with are used and released after
% "clear pottsAnneal" has unloaded the module, and Octave then exits with
% status 0; a call on four threads has joined its threads when it returns.
% A value that still pointed into the module (a destructor, a type's table
% of functions, a string), or a thread still running its code, would fault
% here, every time, where at exit it would fault only now and then. Run with
% the module's folder on the path, and tests/octave and tests/octave_helpers.
1;

% The module's file is mapped while it is loaded (Linux: /proc/self/maps).
function mapped = moduleMapped(file)
  maps = '';
  if exist('/proc/self/maps', 'file')
    maps = fileread('/proc/self/maps');
  end
  mapped = ~isempty(strfind(maps, file));
end

% The threads of this process (Linux: /proc/self/task), 0 where unknown.
function count = threadCount()
  count = 0;
  if exist('/proc/self/task', 'dir')
    count = numel(dir('/proc/self/task')) - 2;
  end
end

file = which('pottsAnneal');
expect(~isempty(regexp(file, '\.(oct|mex)$', 'once')), 'a module is on the path: %s', file);
can_see_maps = exist('/proc/self/maps', 'file') > 0;

% A ring of eight nodes, two labels, three stages.
adj = arrayfun(@(i) [mod(i - 2, 8) + 1, mod(i, 8) + 1], 1:8, 'UniformOutput', false);
lambda = repmat({[0.5, 0.5]}, 1, 8);
local = arrayfun(@(i) [mod(i, 3) * 0.3; 0.4], 1:8, 'UniformOutput', false);
temp = [2, 0.5, 0.1];
burn = [20, 20, 20];

clear pottsAnneal
printed = evalc('[best, energy, record] = pottsAnneal(adj, lambda, local, temp, burn);');
% Copies made while the module is loaded, to compare with after.
kept = {printed, best + 0, energy + 0, struct(record)};
% A temperature below the module's floor: the call warns and goes on.
lastwarn('');
evalc('clamped = pottsAnneal(adj, lambda, local, [1e-300, 1], [5, 5]);');
[warned, warned_id] = lastwarn();
expect(~isempty(warned), 'the clamped schedule warns');
% On four threads: the call's team of threads is joined before it returns.
side = 128;
index = reshape(1:side^2, side, side);
around = [reshape(circshift(index, 1, 1), [], 1), reshape(circshift(index, -1, 1), [], 1), ...
          reshape(circshift(index, 1, 2), [], 1), reshape(circshift(index, -1, 2), [], 1)];
grid_args = {num2cell(around, 2)', repmat({0.6 * ones(1, 4)}, 1, side^2), ...
             num2cell([mod(1:side^2, 7) / 7; 0.5 * ones(1, side^2)], 1), [1, 0.4], [200000, 200000]};
threads_before = threadCount();
evalc('[on_threads, threads_energy] = pottsAnneal(grid_args{:}, ''Threads'', 4);');
expect(threadCount() == threads_before, 'threads after a call on four threads: %d, before: %d', ...
       threadCount(), threads_before);
% An argument error: the message and the error object are kept.
try
  pottsAnneal(adj, lambda, local, [1; 2], 5);
  failed = [];
catch failed
end
expect(~isempty(failed), 'a column temp is an error');
failure_text = lasterr();

expect(~can_see_maps || moduleMapped(file), 'the module is mapped after the calls');
clear pottsAnneal
expect(~can_see_maps || ~moduleMapped(file), 'clear pottsAnneal unloads the module');

% Everything is still readable, unchanged ...
expectEqual(printed, kept{1}, 'printed text after the unload');
expectEqual(best, kept{2}, 'row after the unload');
expectEqual(energy, kept{3}, 'energy after the unload');
expectEqual(record, kept{4}, 'stage record after the unload');
expectEqual(fieldnames(record)', fieldnames(kept{4})', 'stage record fields after the unload');
expect(isequal(size(clamped), size(best)), 'clamped run row after the unload');
expect(isequal(size(on_threads), [1, side^2]) && isscalar(threads_energy), ...
       'row and energy of the call on threads after the unload');
expectEqual(lastwarn(), warned, 'last warning after the unload');
expect(strcmp(failed.message, failure_text) && ~isempty(strfind(failure_text, 'pottsAnneal: ')), ...
       'error message after the unload: %s', failure_text);
copies = evalc('disp(record); disp(failed.message); disp(best)');
expect(~isempty(copies), 'values print after the unload');

% ... and is released without the module.
clear best energy record printed clamped failed on_threads threads_energy
lastwarn(''); lasterr('');

% Loaded afresh, the module starts its sequence afresh.
again = evalc('[best, energy] = pottsAnneal(adj, lambda, local, temp, burn);');
expectEqual(again, kept{1}, 'a reloaded module prints the first call''s text');
expectEqual(best, kept{2}, 'a reloaded module gives the first call''s row');
expectEqual(energy, kept{3}, 'a reloaded module gives the first call''s energy');

finishTests('test_results_outlive_module');
