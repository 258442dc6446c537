#!/usr/bin/env bash
# Builds pottsAnneal.mexw64, the function for MATLAB on 64-bit Windows, with
# MinGW-w64, and tests it under Wine against the Linux build of the same
# sources (tests/windows):
#
#   bash tools/windows_test.sh               build the module and run the tests on
#                                            it as shipped, in the unpacked win64
#                                            folder of tools/package.sh
#   bash tools/windows_test.sh --build-only  build build-windows/mingw/pottsAnneal.mexw64
#   bash tools/windows_test.sh --timing      also time a step: the Windows module
#                                            under Wine against the Linux build
#
# Installs the cross-compiler and Wine from the Debian archive when missing.
# Wine runs console programs without a display; its prefix lives in the build
# directory and is made on the first run (about 20 s).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh build-essential cmake g++-mingw-w64-x86-64 mingw-w64-tools wine64 unzip

out=build-windows
jobs=$(nproc 2>/dev/null || echo 2)

# A build directory configured before with the win32-threads compilers
# (which have no std::thread) keeps them in its cache: configured afresh.
if grep -qs '^CMAKE_CXX_COMPILER:.*-win32$' "$out/mingw/CMakeCache.txt"; then
  rm -rf "$out/mingw"
fi
cmake -S packaging/windows -B "$out/mingw" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$out/mingw" -j "$jobs"
echo "built $out/mingw/pottsAnneal.mexw64"
[ "${1:-}" = --build-only ] && exit 0

# Debian installs the 64-bit loader off the PATH.
wine=$(command -v wine64 || dpkg -L wine64 2>/dev/null | grep -m 1 '/wine64$' || true)
if [ ! -x "$wine" ]; then
  echo "wine64 not found: install the package wine64" >&2
  exit 1
fi

# No Mono or Gecko: the first start would otherwise offer to download them.
export WINEPREFIX="$PWD/$out/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix $WINEPREFIX (once, about 20 s)"
  "$wine" wineboot --init >"$out/wineboot.log" 2>&1 || {
    cat "$out/wineboot.log" >&2
    exit 1
  }
fi

# The module is loaded from the folder a MATLAB user unzips; the driver and
# the stand-in libmx.dll and libmex.dll stay in the build directory, as
# MATLAB's own libraries sit in its installation.
bash tools/package.sh win64
rm -rf "$out/unpacked"
unzip -q "build-package/pottsanneal-$(bash tools/version.sh)-win64.zip" -d "$out/unpacked"

# Release, as the Windows module is built, so that --timing compares alike.
cmake -S tests/windows -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DPOTTS_WINDOWS_BUILD_DIR="$PWD/$out/mingw" \
  -DPOTTS_WINDOWS_MODULE_DIR="$PWD/$out/unpacked/pottsanneal" \
  -DPOTTS_WINE="$wine" -DPOTTS_WINEPREFIX="$WINEPREFIX"
cmake --build "$out/linux" -j "$jobs"
status=0
ctest --test-dir "$out/linux" --output-on-failure -j "$jobs" || status=$?

if [ "${1:-}" = --timing ]; then
  echo
  # The 10^6-node grid also on T = min(8, cores) threads ('Threads', T).
  threads=$(( jobs < 8 ? jobs : 8 ))
  echo "ns per step through the module, 2 labels, 4-neighbour grid (best of 3 calls),"
  echo "nodes x threads; the threads' speed-up is the 1-thread row's over theirs:"
  echo "nodes x threads   Linux  Windows under Wine  Windows/Linux"
  linux=$("$out/linux/pottsAnneal_timing" - "$threads")
  windows=$(cd "$out/mingw" && "$wine" pottsAnneal_timing.exe pottsAnneal.mexw64 "$threads" | tr -d '\r')
  join <(sort <<<"$linux") <(sort <<<"$windows") | sort -t x -k1,1n -k2,2n |
    awk '{ printf "%15s %7.1f %19.1f %14.2f\n", $1, $2, $3, $3 / $2 }'
fi

# Let the prefix's server finish writing and leave nothing running.
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] && "$wineserver" -w
exit "$status"
