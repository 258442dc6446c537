#!/usr/bin/env bash
# Tests what a user installs:
#
#   bash tools/package_test.sh
#
# - builds both archives (tools/package.sh);
# - the Windows folder: the zip's file list, and its Contents.m against the
#   H1 lines of the functions it holds;
# - the Octave package, on an Octave with no init file and package lists of
#   its own: pkg install into a throw-away prefix, pkg load, a call, the
#   helpers, help, the demo, pkg uninstall leaving nothing behind; and
#   pkg install without a compiler or without Octave's headers, which must
#   fail naming what is missing (the package's Makefile also run directly
#   with no mkoctfile);
# - cmake --install of a Release build into a throw-away prefix: the files
#   in share/pottsanneal, no path of the source or build folder in them, no
#   RPATH or RUNPATH in the module, and the installed folder used from Octave.
#
# Prints one line per failed check and exits with 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install_deps.sh build-essential cmake make octave octave-dev zip unzip binutils

version=$(bash tools/version.sh)
jobs=$(nproc 2>/dev/null || echo 2)
bash tools/package.sh
tarball="$root/build-package/pottsanneal-$version.tar.gz"
zip_file="$root/build-package/pottsanneal-$version-win64.zip"

work="$root/build-package/test"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# octave-cli on the test helpers; its harmless exit-time complaint filtered.
octave_run() {
  local status=0
  octave-cli --no-init-file --no-history --quiet --path "$root/tests/octave_helpers" \
    --path "$root/tests/octave" --path "$root/tests/package" --eval "$1" \
    >"$work/octave.log" 2>&1 || status=$?
  grep -v "ignoring const execution_exception" "$work/octave.log" || true
  return "$status"
}

# ---- The Windows folder.
expected=$( (cd matlab && ls *.m private/*.m; (cd .. && ls doc/*.md doc/*.png); printf '%s\n' Contents.m LICENSE README.md pottsAnneal.m \
  pottsAnneal.mexw64 pottsAnnealDemo.m) | sed 's|^|pottsanneal/|' | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip_file" | grep -v '/$' | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  fail "the zip's files differ from the expected list:"
  diff <(echo "$expected") <(echo "$listed") | sed 's/^/  /' || true
fi
unzip -q "$zip_file" -d "$work/win64"
octave_run "parent = '$work/win64'; test_win64_folder" || fail "test_win64_folder"

# ---- The Octave package, installed, used and uninstalled.
mkdir "$work/prefix"
octave_run "tarball = '$tarball'; prefix = '$work/prefix'; version = '$version'; test_octave_package" ||
  fail "test_octave_package"

# pkg install without what the build needs: it fails, names the missing
# part, and installs nothing. (mkoctfile's CXX and OCTINCLUDEDIR override
# what it reports.)
while IFS='|' read -r setting message; do
  prefix="$work/prefix-${setting%%=*}"
  mkdir -p "$prefix"
  status=0
  env "$setting" octave-cli --no-init-file --no-history --quiet --eval \
    "pkg('prefix', '$prefix', '$prefix'); pkg('local_list', '$prefix/list'); pkg('global_list', '$prefix/global'); pkg('install', '$tarball');" \
    >"$work/failed_install.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    fail "pkg install with $setting succeeded"
  elif ! grep -qF "$message" "$work/failed_install.log"; then
    fail "pkg install with $setting did not say \"$message\":"
    sed 's/^/  /' "$work/failed_install.log"
  fi
  leftover=$(cd "$prefix" && ls | grep -v -x -e list -e global || true)
  [ -z "$leftover" ] || fail "pkg install with $setting left $leftover in its prefix"
done <<'EOF'
CXX=/no/such/c++|pottsanneal: the C++ compiler that mkoctfile uses (/no/such/c++) not found
OCTINCLUDEDIR=/no/such/include|pottsanneal: Octave's headers (mex.h in '/no/such/include') not found
EOF

mkdir "$work/src"
tar -xzf "$tarball" -C "$work/src"
if make -C "$work/src/pottsanneal-$version/src" MKOCTFILE=/no/such/mkoctfile \
  >"$work/make.log" 2>&1; then
  fail "make with no mkoctfile succeeded"
elif ! grep -qF "pottsanneal: mkoctfile (/no/such/mkoctfile) not found" "$work/make.log"; then
  fail "make with no mkoctfile did not name it:"
  sed 's/^/  /' "$work/make.log"
fi

# ---- cmake --install.
build="$root/build-package/cmake"
install_prefix="$work/install"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOTTS_BUILD_TESTS=OFF \
  -DPOTTS_BUILD_BENCH=OFF >"$work/cmake.log"
cmake --build "$build" -j "$jobs" >>"$work/cmake.log"
cmake --install "$build" --prefix "$install_prefix" >>"$work/cmake.log"
installed_dir="$install_prefix/share/pottsanneal"
expected=$( (cd matlab && ls *.m private/*.m; printf '%s\n' pottsAnneal.m pottsAnneal.mex pottsAnneal.oct) | LC_ALL=C sort)
listed=$(cd "$install_prefix" && find . -type f | sed 's|^\./share/pottsanneal/||' | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  fail "cmake --install's files differ from the expected list in share/pottsanneal:"
  diff <(echo "$expected") <(echo "$listed") | sed 's/^/  /' || true
fi
# The build folder lies inside the source folder: one search finds both.
named=$(grep -rlF "$root" "$install_prefix" || true)
[ -z "$named" ] || fail "installed files name $root: $named"
for module in "$installed_dir"/pottsAnneal.mex "$installed_dir"/pottsAnneal.oct; do
  if readelf -d "$module" | grep -E 'RPATH|RUNPATH'; then
    fail "$module has an RPATH or RUNPATH"
  fi
done
octave_run "addpath('$installed_dir'); checkInstalledModule('$installed_dir', '$version', 'cmake --install'); finishTests('cmake --install')" ||
  fail "the installed folder from Octave"

if [ "$failures" -gt 0 ]; then
  echo "package tests: $failures failed"
  exit 1
fi
echo "package tests: all passed (pottsanneal $version)"
