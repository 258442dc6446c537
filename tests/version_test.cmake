# The version appears, besides CMake's project(), where users read it: the
# last line of the help text, the newest entry of NEWS, and the README's
# install instructions (the archives' names). This checks that each names
# POTTS_VERSION, the project's.
#
#   cmake -DPOTTS_VERSION=0.2.0 -DPOTTS_ROOT=<source folder> -DPOTTS_HELP_FILE=<help file>
#         -P version_test.cmake
foreach(setting POTTS_VERSION POTTS_ROOT POTTS_HELP_FILE)
  if(NOT ${setting})
    message(FATAL_ERROR "set ${setting}")
  endif()
endforeach()
set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# The help text: the first block of comment lines of the help file.
file(STRINGS ${POTTS_HELP_FILE} help_lines)
set(last_help_line "")
set(in_help FALSE)
foreach(line IN LISTS help_lines)
  if(line MATCHES "^%")
    set(in_help TRUE)
    set(last_help_line "${line}")
  elseif(in_help)
    break()
  endif()
endforeach()
if(NOT last_help_line STREQUAL "%   pottsAnneal ${POTTS_VERSION}")
  fail("${POTTS_HELP_FILE}: the help text's last line is '${last_help_line}', not '%   pottsAnneal ${POTTS_VERSION}'")
endif()

# NEWS: its first version heading.
file(STRINGS ${POTTS_ROOT}/NEWS news_headings REGEX "^pottsAnneal [0-9]")
list(GET news_headings 0 newest)
if(NOT newest STREQUAL "pottsAnneal ${POTTS_VERSION}")
  fail("NEWS: the newest entry is '${newest}', not 'pottsAnneal ${POTTS_VERSION}'")
endif()

# README: the archives the install instructions name.
file(READ ${POTTS_ROOT}/README.md readme)
foreach(archive pottsanneal-${POTTS_VERSION}.tar.gz pottsanneal-${POTTS_VERSION}-win64.zip)
  string(FIND "${readme}" "${archive}" at)
  if(at EQUAL -1)
    fail("README.md does not name ${archive}")
  endif()
endforeach()
string(REGEX MATCHALL "pottsanneal-[0-9][0-9.]*[0-9]" named "${readme}")
list(REMOVE_DUPLICATES named)
list(REMOVE_ITEM named pottsanneal-${POTTS_VERSION})
if(named)
  fail("README.md names other versions: ${named}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version check(s) failed")
endif()
message(STATUS "version ${POTTS_VERSION}: help text, NEWS and README agree")
