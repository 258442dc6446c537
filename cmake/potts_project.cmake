# For projects that build something of their own from the project's sources
# (packaging/windows, tests/windows): adds the project's build description
# without its tests, benchmarks or other hosts, so that its targets
# (potts_core, potts_testhost, potts_gateway_inprocess) build only when used,
# and applies its compile options here too; potts_core and
# potts_mex_declarations carry the include directories. Defines
# potts_sources() (cmake/sources.cmake) and POTTS_ROOT.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
foreach(part TESTS BENCH OCTAVE MATLAB)
  set(POTTS_BUILD_${part} OFF CACHE BOOL "" FORCE)
endforeach()
set(POTTS_SANITIZE OFF CACHE BOOL "" FORCE)
add_subdirectory(${POTTS_ROOT} potts EXCLUDE_FROM_ALL)

get_directory_property(potts_compile_options DIRECTORY ${POTTS_ROOT} COMPILE_OPTIONS)
add_compile_options(${potts_compile_options})
