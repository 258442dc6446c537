#!/usr/bin/env bash
# The Octave modules of an earlier commit, for two_builds.sh to time against
# another build: a detached worktree of the commit in a temporary folder
# under /tmp, built there (RelWithDebInfo, as the usual build; the Octave
# modules only, no tests, benchmarks or MATLAB module), its pottsAnneal.oct
# and pottsAnneal.mex copied into DIR, then the worktree and its build
# removed. Works offline; the checkout it is run from is left as it is.
#
#   bash bench/octave_call/build_commit.sh COMMIT DIR
#   POTTS_JOBS=2 bash bench/octave_call/build_commit.sh 793c8ee /tmp/modules-793c8ee
#
# The .oct carries its help text, so DIR needs no help file. Octave calls
# the .oct where both modules are in one folder.
set -euo pipefail
if [ $# -ne 2 ]; then
  sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
commit=$1
dir=$2
jobs=${POTTS_JOBS:-4}   # the machine is shared: at most 4
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
sha=$(git -C "$repo" rev-parse --verify --quiet "$commit^{commit}") ||
  { echo "build_commit.sh: no commit $commit in $repo" >&2; exit 1; }

work=$(mktemp -d /tmp/potts-build-commit.XXXXXX)
cleanup() {
  git -C "$repo" worktree remove --force "$work/src" >/dev/null 2>&1 || true
  git -C "$repo" worktree prune
  rm -rf "$work"
}
trap cleanup EXIT

git -C "$repo" worktree add --detach --quiet "$work/src" "$sha"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPOTTS_BUILD_OCTAVE=ON -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=OFF \
  -DPOTTS_BUILD_MATLAB=OFF -DPOTTS_BUILD_FUZZ=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" --target pottsAnneal_oct pottsAnneal_octave \
  >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }

# A process that has a module loaded faults when the file is rewritten in
# place under it, so each module is copied beside its place and renamed into it.
mkdir -p "$dir"
for module in pottsAnneal.oct pottsAnneal.mex; do
  cp "$work/build/$module" "$dir/.$module.new"
  mv -f "$dir/.$module.new" "$dir/$module"
done
echo "$sha" >"$dir/commit"
echo "built $(git -C "$repo" log -1 --format='%h %s' "$sha") into $dir"
