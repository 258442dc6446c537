function bytes = peakMemoryBytes()
%PEAKMEMORYBYTES  The process's peak resident set in bytes (Linux VmHWM); NaN elsewhere.
bytes = NaN;
if exist('/proc/self/status', 'file')
  found = regexp(fileread('/proc/self/status'), 'VmHWM:\s*(\d+)\s*kB', 'tokens', 'once');
  if ~isempty(found)
    bytes = 1024 * str2double(found{1});
  end
end
end
