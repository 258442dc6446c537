function rejected_call_memory()
%REJECTED_CALL_MEMORY  Prints the rise of Octave's peak memory during calls that are rejected.
%   rejected_call_memory, in a fresh Octave process with one module on the
%   path, makes calls whose arguments cost the caller next to nothing but
%   whose values would take gigabytes once copied: a one-node model whose
%   local cell is sparse(2e8, 1), and a temp of sparse(1, 2e7). For each it
%   prints the error and "peak_growth_bytes N", the rise of the peak
%   resident set (Linux VmHWM) during the call. A module must reject both
%   for their class before it makes room for them. (Octave's MEX interface
%   copies a sparse argument before a .mex sees it: temp costs the .mex
%   that copy, whatever the module does.)
calls = {
  'local = {sparse(2e8, 1)}', {{zeros(1, 0)}, {zeros(1, 0)}, {sparse(2e8, 1)}, 1, 1}
  'temp = sparse(1, 2e7)', {{zeros(1, 0)}, {zeros(1, 0)}, {[1; 1]}, sparse(1, 2e7), zeros(1, 2e7)}
};
% The module loaded before, so that its own code and data are not counted.
evalc('pottsAnneal(cell(1, 0), cell(1, 0), cell(1, 0), 1, 0);');
for k = 1:size(calls, 1)
  args = calls{k, 2};
  resetPeakMemory();
  before = peakMemoryBytes();
  try
    pottsAnneal(args{:});
    message = 'no error';
  catch err
    message = err.message;
  end
  after = peakMemoryBytes();
  fprintf('%s: %s\npeak_growth_bytes %d\n', calls{k, 1}, message, after - before);
end
end
