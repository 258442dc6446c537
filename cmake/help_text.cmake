# Writes the help text of a MATLAB/Octave .m file as a C++ header, for a
# compiled function (an Octave .oct) whose help must be that of its .m file:
# the first block of comment lines after the function line, each without its
# leading '%', as Octave shows a .m file's help.
#
#   cmake -DINPUT=mex/pottsAnneal.m -DOUTPUT=.../pottsAnneal_help.h
#         -DNAME=kPottsAnnealHelp -P cmake/help_text.cmake
file(READ "${INPUT}" text)
string(REGEX MATCH "\n(%[^\n]*\n)+" block "${text}")
string(REGEX REPLACE "^\n" "" block "${block}")
string(REGEX REPLACE "(^|\n)%" "\\1" block "${block}")
get_filename_component(source_name "${INPUT}" NAME)
set(header "// Generated from ${source_name}: its help text. Do not edit.\n#pragma once\n\nstatic const char ${NAME}[] = R\"potts_help(${block})potts_help\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT "${previous}" STREQUAL "${header}")
  file(WRITE "${OUTPUT}" "${header}")
endif()
