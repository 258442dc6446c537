#!/usr/bin/env bash
# The main command. On a fresh Debian/Ubuntu machine: installs what is
# missing (Octave with its development files, a compiler, CMake; with sudo
# when not root), builds pottsAnneal for Octave in build-demo/, and runs the
# denoising demo, which prints its figures and writes
# build-demo/denoise_demo.png.
#
#   bash tools/demo.sh
#
# POTTS_BUILD_DIR chooses another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh build-essential cmake make octave octave-dev

build_dir=${POTTS_BUILD_DIR:-build-demo}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=OFF -DPOTTS_BUILD_OCTAVE=ON
cmake --build "$build_dir" -j "$jobs" --target pottsAnneal_octave pottsAnneal_oct

build_dir=$(cd "$build_dir" && pwd)
picture="$build_dir/denoise_demo.png"
octave-cli --no-init-file --no-history --quiet \
  --path "$build_dir" --path "$PWD/examples" \
  --eval "denoise_demo('$picture');"
