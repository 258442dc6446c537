function resetPeakMemory()
%RESETPEAKMEMORY  Bring the process's peak resident set down to the current one.
% Linux: writing 5 to clear_refs sets the peak resident set to the current.
fid = fopen('/proc/self/clear_refs', 'w');
if fid >= 0
  fprintf(fid, '5');
  fclose(fid);
end
end
