#!/usr/bin/env bash
# Prints the project's version, the one place it is defined being
# project(PottsAnneal VERSION ...) in CMakeLists.txt.
set -euo pipefail
version=$(sed -n 's/^project(PottsAnneal VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
if [ -z "$version" ]; then
  echo "no version in CMakeLists.txt's project(PottsAnneal VERSION ...)" >&2
  exit 1
fi
echo "$version"
