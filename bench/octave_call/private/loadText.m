function text = loadText()
%LOADTEXT  The line `uptime` prints (the load averages), or 'uptime failed'.
[status, text] = system('uptime');
if status ~= 0
  text = 'uptime failed';
end
text = strtrim(text);
end
