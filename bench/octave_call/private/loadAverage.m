function value = loadAverage()
%LOADAVERAGE  The 1-minute load average, NaN where /proc/loadavg cannot be read.
value = NaN;
fid = fopen('/proc/loadavg', 'r');
if fid >= 0
  value = fscanf(fid, '%f', 1);
  fclose(fid);
end
end
