#!/usr/bin/env bash
# Writes the release archives into build-package/:
#
#   pottsanneal-<version>.tar.gz       the Octave package: pkg install FILE,
#                                      then pkg load pottsanneal
#   pottsanneal-<version>-win64.zip    the MATLAB folder for 64-bit Windows:
#                                      unzip, then addpath the folder
#
#   bash tools/package.sh              both
#   bash tools/package.sh octave       the Octave package only
#   bash tools/package.sh win64        the Windows folder only
#
# The version is CMakeLists.txt's (tools/version.sh). The Octave package
# carries the sources and builds the module with mkoctfile when it is
# installed (packaging/octave/Makefile); the Windows folder carries the
# module cross-built by tools/windows_test.sh --build-only. Both ship the
# help file, every helper in matlab/ and the demo as pottsAnnealDemo.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(bash tools/version.sh)
out=build-package
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(octave win64)

# The module's files of the parts an Octave build uses, from the list every
# build reads (sources.list): the package's sources are the in-repository
# build's.
module_files() {
  awk -v parts=" $* " '$1 !~ /^#/ && NF >= 2 && index(parts, " " $1 " ") { print $2 }' sources.list
}
help_file=$(module_files help)
if [ -z "$help_file" ]; then
  echo "package.sh: sources.list names no help file" >&2
  exit 1
fi

# The functions a user calls, into folder $1: the helpers (with the checks
# they share, in private/) and the demo renamed to pottsAnnealDemo (a copy
# of examples/denoise_demo.m under the package's own function name). The
# module's help file goes beside the module.
stage_functions() {
  cp matlab/*.m "$1/"
  mkdir -p "$1/private"
  cp matlab/private/*.m "$1/private/"
  sed -e 's/denoise_demo/pottsAnnealDemo/g' -e 's/DENOISE_DEMO/POTTSANNEALDEMO/g' \
    examples/denoise_demo.m >"$1/pottsAnnealDemo.m"
}

# Name and H1 line (the summary after "%NAME") of every function file given.
h1_lines() {
  local file name
  for file in "$@"; do
    name=$(basename "$file" .m)
    awk -v name="$name" 'BEGIN { up = toupper(name) }
      /^%/ && toupper(substr($1, 2)) == up {
        sub(/^%[A-Za-z0-9_]+[ \t]*/, ""); printf "%s\t%s\n", name, $0; exit }' "$file"
  done
}

# Tar and zip with fixed owners, order and times: the same tree gives the
# same archive.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
date_iso=$(date -u -d "@$stamp" +%Y-%m-%d)

make_octave_package() {
  local name="pottsanneal-$version"
  local stage="$out/octave/$name"
  rm -rf "$out/octave"
  mkdir -p "$stage/inst" "$stage/src"
  sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date_iso/" \
    packaging/octave/DESCRIPTION.in >"$stage/DESCRIPTION"
  cp LICENSE "$stage/COPYING"
  cp NEWS "$stage/NEWS"
  stage_functions "$stage/inst"

  local helpers
  helpers=$(cd matlab && ls *.m | sed 's/\.m$//' | tr '\n' ' ')
  {
    echo "pottsanneal >> Potts random-field labelling by simulated annealing"
    echo "Annealing"
    echo " pottsAnneal"
    echo "Models and energies"
    echo " $helpers"
    echo "Demo"
    echo " pottsAnnealDemo"
  } >"$stage/INDEX"

  local file
  for file in $(module_files core gateway mex octave oct help help-generator); do
    mkdir -p "$stage/src/$(dirname "$file")"
    cp "$file" "$stage/src/$file"
  done
  cp sources.list "$stage/src/"
  cp packaging/octave/Makefile "$stage/src/Makefile"

  tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
    -C "$out/octave" -czf "$out/$name.tar.gz" "$name"
  echo "wrote $out/$name.tar.gz"
}

make_win64_folder() {
  bash tools/install_deps.sh zip
  bash tools/windows_test.sh --build-only
  local stage="$out/win64/pottsanneal"
  rm -rf "$out/win64"
  mkdir -p "$stage"
  cp build-windows/mingw/pottsAnneal.mexw64 "$help_file" "$stage/"
  stage_functions "$stage"
  # The README's pages and picture beside it, so that its links resolve.
  cp README.md LICENSE "$stage/"
  mkdir -p "$stage/doc"
  cp doc/*.md doc/*.png "$stage/doc/"

  # MATLAB's folder help (help pottsanneal), from the H1 lines of the files
  # shipped, so that it lists every function as its own help describes it.
  local -a functions
  functions=("$stage"/*.m)
  {
    echo "% pottsanneal: Potts random-field labelling by simulated annealing"
    echo "% Version $version $(date -u -d "@$stamp" +%d-%b-%Y)"
    echo "%"
    echo "% Functions"
    h1_lines "${functions[@]}" | awk -F '\t' '{ printf "%%   %-20s - %s\n", $1, $2 }'
    echo "%"
    echo "% Put this folder on the path with addpath; the compiled function"
    echo "% pottsAnneal.mexw64 needs nothing else. Licence: LICENSE (BSD-2-Clause)."
  } >"$stage/Contents.m"

  local zip_file="$PWD/$out/pottsanneal-$version-win64.zip"
  rm -f "$zip_file"
  find "$stage" -exec touch -d "@$stamp" {} +
  (cd "$out/win64" && find pottsanneal -type f | LC_ALL=C sort | zip -q -X -@ "$zip_file")
  echo "wrote $out/pottsanneal-$version-win64.zip"
}

mkdir -p "$out"
for part in "${parts[@]}"; do
  case "$part" in
    octave) make_octave_package ;;
    win64) make_win64_folder ;;
    *)
      echo "usage: bash tools/package.sh [octave] [win64]" >&2
      exit 2
      ;;
  esac
done
