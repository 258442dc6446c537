function writeHelpHeader(helpFile, header)
%WRITEHELPHEADER  Write a function file's help text as a C++ header.
%   writeHelpHeader(HELPFILE, HEADER) writes to HEADER the constant
%   kPottsAnnealHelp, the help text of HELPFILE as Octave shows a function
%   file's help: the first block of comment lines after the function line,
%   each without its leading '%'. pottsAnneal.oct is built with it, so that
%   its help is the help file's. HEADER is left untouched when it holds that
%   text already, so that a build that depends on it is not redone.
%
%   The CMake build (through octave-cli), build.m and the Octave package's
%   Makefile all call this function.

nl = char(10);
lines = strsplit(strrep(fileread(helpFile), char(13), ''), nl, 'CollapseDelimiters', false);
first = find(strncmp(lines, '%', 1), 1);
if isempty(first)
  error('writeHelpHeader:noHelp', 'writeHelpHeader: %s has no help text', helpFile);
end
last = first;
while last < numel(lines) && strncmp(lines{last + 1}, '%', 1)
  last = last + 1;
end
text = '';
for k = first:last
  text = [text, lines{k}(2:end), nl];
end
[~, name, ext] = fileparts(helpFile);
content = sprintf(['// Generated from %s%s: its help text. Do not edit.\n#pragma once\n\n', ...
                   'static const char kPottsAnnealHelp[] = R"potts_help(%s)potts_help";\n'], ...
                  name, ext, text);
if exist(header, 'file') && strcmp(fileread(header), content)
  return;
end
fid = fopen(header, 'w');
if fid < 0
  error('writeHelpHeader:cannotWrite', 'writeHelpHeader: cannot write %s', header);
end
fwrite(fid, content);
fclose(fid);
end
