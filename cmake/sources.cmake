# The module's files as sources.list names them, for every CMake build of the
# project (the top-level one and packaging/windows).
#
#   potts_sources(core core_files)        # absolute paths of the core's files
#   potts_sources(mex mex_files SOURCES)  # its .cpp files only
get_filename_component(POTTS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(POTTS_SOURCE_LIST ${POTTS_ROOT}/sources.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${POTTS_SOURCE_LIST})

function(potts_sources part out)
  file(STRINGS ${POTTS_SOURCE_LIST} lines REGEX "^${part}[ \t]")
  set(files "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ \t]+[ \t]+([^ \t#]+).*" "\\1" path "${line}")
    if(ARGV2 STREQUAL "SOURCES" AND NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    list(APPEND files ${POTTS_ROOT}/${path})
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "sources.list names no file of the part '${part}'")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
