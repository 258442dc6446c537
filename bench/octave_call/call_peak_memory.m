function call_peak_memory(side)
%CALL_PEAK_MEMORY  Prints the rise of Octave's peak memory during one pottsAnneal call.
%   call_peak_memory(side), in a fresh Octave process with one module on
%   the path: builds the 2-label 4-neighbour side x side grid problem, then
%   makes the call with an empty schedule and prints "peak_growth_bytes N",
%   the rise of the process's peak resident set (Linux VmHWM) during the
%   call, "n/a" where /proc is not there. A fresh process, so that no heap
%   left by earlier calls hides the call's own; the module is loaded and
%   the peak brought down to the current resident set first, so that
%   neither loading nor building the arguments counts or hides it.
[adjMat, lambda] = pottsGrid([side side], 4, 1);
local = num2cell(0.05 + 0.95 * rand(2, side^2), 1);
% The module loaded before, so that its own code and data are not counted.
evalc('pottsAnneal(cell(1, 0), cell(1, 0), cell(1, 0), 1, 0);');
resetPeakMemory();
before = peakMemoryBytes();
evalc('pottsAnneal(adjMat, lambda, local, zeros(1, 0), zeros(1, 0));');
after = peakMemoryBytes();
if isnan(before) || isnan(after)
  fprintf('peak_growth_bytes n/a\n');
else
  fprintf('peak_growth_bytes %d\n', after - before);
end
end
