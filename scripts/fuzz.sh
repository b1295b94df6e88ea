#!/usr/bin/env bash
# Builds the output-path fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for a bounded time: scripts/fuzz.sh [seconds] [build dir].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="${2:-$root/build/fuzz}"
command -v clang++ >/dev/null || { echo "clang++ not found" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DKIVO_TESTS=OFF -DKIVO_FUZZ=ON >/dev/null
cmake --build "$build" --target output_path_fuzz ral_reader_fuzz
corpus="$build/corpus"
mkdir -p "$corpus"
art="$root/../shared/testdata/art"
[ -d "$art" ] || art="$root/../../shared/testdata/art"
[ -d "$art" ] && for f in "$art"/*.ans; do (printf '\0'; cat "$f") >"$corpus/ansi-$(basename "$f")"; done
"$build/output_path_fuzz" -max_total_time="$seconds" -timeout=10 "$corpus"
mkdir -p "$build/corpus-ral"
"$build/ral_reader_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=4096 "$build/corpus-ral"
