#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a while: scripts/fuzz.sh [SECONDS]
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DKIVO_FUZZ=ON -DKIVO_TESTS=OFF
cmake --build build/fuzz
for target in build/fuzz/*_fuzz; do
  corpus="build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  "$target" -max_total_time="$seconds" -max_len=4096 "$corpus"
done
