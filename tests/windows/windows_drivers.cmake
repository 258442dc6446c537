# Included by packaging/windows/CMakeLists.txt when POTTS_WINDOWS_TESTS is on:
# the Windows-side programs of the tests, cross-built with the module.

# ---- Test stand-ins for libmx.dll, libmex.dll and libut.dll: the in-process
# host with 32-bit sizes and the "_700" names, and its interrupt flag, which
# the driver sets to say yes from a chosen question on. They export
# everything, so that the driver can also use the host's argument builders
# and call harness; nothing of the run-time libraries linked into them.
set(testhost_dir ${POTTS_ROOT}/tests/testhost)
add_library(potts_standin_libmx SHARED ${testhost_dir}/mx_arrays.cpp)
add_library(potts_standin_libmex SHARED ${testhost_dir}/mex_services.cpp)
add_library(potts_standin_libut SHARED ${testhost_dir}/ut_services.cpp)
target_link_libraries(potts_standin_libmex PRIVATE potts_standin_libmx)
set_target_properties(potts_standin_libmx PROPERTIES OUTPUT_NAME libmx)
set_target_properties(potts_standin_libmex PROPERTIES OUTPUT_NAME libmex)
set_target_properties(potts_standin_libut PROPERTIES OUTPUT_NAME libut)
foreach(standin potts_standin_libmx potts_standin_libmex potts_standin_libut)
  target_link_libraries(${standin} PRIVATE potts_core potts_mex_declarations)
  target_compile_definitions(${standin} PRIVATE MX_COMPAT_32 POTTS_MX_HOST_EXPORTS
                             POTTS_UT_HOST_EXPORTS)
  target_link_options(${standin} PRIVATE ${potts_static_runtime} -Wl,--export-all-symbols
                      -Wl,--exclude-libs,libgcc.a:libgcc_eh.a:libstdc++.a)
  set_target_properties(${standin} PROPERTIES
    PREFIX "" IMPORT_PREFIX "standin_"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/standin)
endforeach()

# The drivers, beside the stand-ins so that Windows finds them: the call
# table (calls.cpp), the step's cost through the module (timing.cpp, which
# tools/windows_test.sh prints) and where the module leaves the run-time's
# rand() after a call (runtime_rand.cpp).
foreach(driver calls timing rand)
  set(source ${driver})
  if(driver STREQUAL rand)
    set(source runtime_rand)
  endif()
  add_executable(pottsAnneal_${driver} ${POTTS_ROOT}/tests/windows/${source}.cpp ${testhost_dir}/call.cpp)
  target_compile_definitions(pottsAnneal_${driver} PRIVATE MX_COMPAT_32)
  target_link_libraries(pottsAnneal_${driver} PRIVATE potts_standin_libmx potts_standin_libmex
                        potts_standin_libut potts_core potts_mex_declarations)
  target_link_options(pottsAnneal_${driver} PRIVATE ${potts_static_runtime})
  set_target_properties(pottsAnneal_${driver} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()

# A std::thread inside a DLL linked as the module is, loaded by its file name
# (thread_check.cpp): the DLL and its driver.
add_library(potts_thread_check MODULE ${POTTS_ROOT}/tests/windows/thread_check.cpp)
target_compile_definitions(potts_thread_check PRIVATE POTTS_THREAD_CHECK_DLL)
target_link_options(potts_thread_check PRIVATE ${potts_static_runtime})
set_target_properties(potts_thread_check PROPERTIES
  PREFIX "" OUTPUT_NAME thread_check
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_executable(pottsAnneal_thread_check ${POTTS_ROOT}/tests/windows/thread_check.cpp)
target_link_options(pottsAnneal_thread_check PRIVATE ${potts_static_runtime})
set_target_properties(pottsAnneal_thread_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
