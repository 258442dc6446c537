# The solution-quality table (bench/quality.cpp): the annealing run against
# the exact minimum energy of 2-label models, found by a minimum cut with
# Kolmogorov's maxflow library (Debian/Ubuntu: libmaxflow-dev). Left out,
# with a note, when the library is missing. potts_min_cut is the same cut
# for the schedule benchmarks (bench/schedule_report.sh), and
# potts_alpha_expansion the graph-cut reference of 3 or more labels.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(MAXFLOW QUIET IMPORTED_TARGET maxflow)
endif()
if(MAXFLOW_FOUND)
  add_executable(potts_quality ${CMAKE_CURRENT_LIST_DIR}/quality.cpp)
  target_link_libraries(potts_quality PRIVATE potts_core potts_test_support PkgConfig::MAXFLOW)
  # The same minimum cut on a model read from a file, for the Octave scripts.
  add_executable(potts_min_cut ${CMAKE_CURRENT_LIST_DIR}/min_cut_main.cpp)
  target_link_libraries(potts_min_cut PRIVATE PkgConfig::MAXFLOW)
  # Alpha-expansion, the graph-cut reference for more labels (weights >= 0).
  add_executable(potts_alpha_expansion ${CMAKE_CURRENT_LIST_DIR}/alpha_expansion_main.cpp)
  target_link_libraries(potts_alpha_expansion PRIVATE PkgConfig::MAXFLOW)
else()
  message(STATUS "maxflow not found (libmaxflow-dev): potts_quality is not built")
endif()
