#!/usr/bin/env bash
# Two builds of pottsAnneal in whole Octave calls, taking turns on the same
# models: the command line of two_builds.m (its help says what is timed and
# printed).
#
#   bash bench/octave_call/two_builds.sh DIR_A DIR_B [MODELS] [THREADS...]
#
#   DIR_A, DIR_B  folders with pottsAnneal.oct (build/, or one that
#                 build_commit.sh made)
#   MODELS        comma-separated, e.g. grid-columns,volume-own-3labels;
#                 empty or 'default': volume-own-3labels,volume-own,grid-columns
#   THREADS       the counts T (default 8 12, and 15 on 15 cores or more)
#   POTTS_STEPS   steps a stage (default 1e8); POTTS_ROUNDS processes of
#                 each build on each model (default 2)
#
#   bash bench/octave_call/build_commit.sh 793c8ee /tmp/m-793c8ee
#   bash bench/octave_call/build_commit.sh 2716670 /tmp/m-2716670
#   POTTS_STEPS=2e7 bash bench/octave_call/two_builds.sh /tmp/m-793c8ee /tmp/m-2716670 grid-columns 8
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,18s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# Octave strings in single quotes: a quote in a value is doubled.
octave_string() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }
models="{}"
if [ -n "${3:-}" ] && [ "$3" != default ]; then
  models="strsplit($(octave_string "$3"), ',')"
fi
threads="[]"
if [ $# -gt 3 ]; then
  threads="[${*:4}]"
fi
for count in "${@:4}"; do
  [[ $count =~ ^[0-9]+$ ]] || { echo "two_builds.sh: a thread count is a whole number: $count" >&2; exit 2; }
done
steps=${POTTS_STEPS:-1e8}
rounds=${POTTS_ROUNDS:-2}
[[ $steps =~ ^[0-9.e]+$ && $rounds =~ ^[0-9]+$ ]] ||
  { echo "two_builds.sh: POTTS_STEPS and POTTS_ROUNDS are numbers" >&2; exit 2; }
exec octave-cli --no-init-file --no-history --quiet --path "$here" --eval \
  "two_builds($(octave_string "$1"), $(octave_string "$2"), $models, $threads, $steps, $rounds)"
