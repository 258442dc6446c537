# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages
# g++-mingw-w64-x86-64 and mingw-w64-tools):
#
#   cmake -S packaging/windows -B build-windows/mingw \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix-threads compiler variant is preferred: the module starts
# std::threads, which the win32-threads variant's C++ library (GCC 12) does
# not have. Its thread layer, winpthreads, is linked into the module
# statically with the C and C++ run-times (-static, packaging/windows), so
# the module still needs no DLL beside it. packaging/windows stops when the
# compiler found (or given with -DCMAKE_CXX_COMPILER) has no std::thread; a
# build directory configured before with the win32 variant keeps it in its
# cache and is to be configured afresh (tools/windows_test.sh does that).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POTTS_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${POTTS_MINGW_TRIPLET}-gcc-posix ${POTTS_MINGW_TRIPLET}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${POTTS_MINGW_TRIPLET}-g++-posix ${POTTS_MINGW_TRIPLET}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${POTTS_MINGW_TRIPLET}-windres)
find_program(CMAKE_DLLTOOL NAMES ${POTTS_MINGW_TRIPLET}-dlltool)
find_program(CMAKE_OBJDUMP NAMES ${POTTS_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${POTTS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW's own C99 printf family instead of msvcrt's, for everything built
# here: msvcrt formats infinity as "1.#INF" and knows no %zu, and the core
# formats its printed lines with vsnprintf.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
