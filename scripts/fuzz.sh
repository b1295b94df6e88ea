#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers),
# seeds their corpora and runs each for a bounded time:
#   scripts/fuzz.sh [-n] [seconds] [build dir] [target...]
# -n skips the build (the tests use it on a tree built beside them). FUZZ_JOBS targets run at
# once (default 1), each on one core; FUZZ_CORPUS is the folder of the corpora the runs keep
# and grow (default the build dir's corpus/). Extra libFuzzer flags come from FUZZ_FLAGS (e.g.
# FUZZ_FLAGS="-fork=4" for four cores on each target). The first sanitizer report ends a target's
# run with the input behind it saved beside the build as TARGET-crash-...; the script then
# exits with 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_it=1
if [ "${1:-}" = "-n" ]; then build_it=0; shift; fi
seconds="${1:-20}"
build="${2:-$root/build/fuzz}"
shift 2 2>/dev/null || shift $#
targets=("$@")
all_targets=(output_path_fuzz ral_reader_fuzz node_files_fuzz session_files_fuzz caller_bytes_fuzz
             drop_files_fuzz level_list_fuzz sysop_keys_fuzz emulator_paths_fuzz
             output_readings_fuzz)
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
jobs="${FUZZ_JOBS:-1}"
corpora="${FUZZ_CORPUS:-$build/corpus}"
if [ "$build_it" = 1 ]; then
  command -v clang++ >/dev/null || { echo "clang++ not found" >&2; exit 1; }
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVO_TESTS=OFF -DKIVO_FUZZ=ON >/dev/null
  cmake --build "$build" --target "${targets[@]}" ranode
fi

art="$root/tests/testdata/art"
seeds="$build/seeds"
seeded=1
for target in "${all_targets[@]}"; do [ -d "$seeds/$target" ] || seeded=0; done
if [ "$seeded" = 0 ]; then
  rm -rf "$seeds"
  for target in "${all_targets[@]}"; do mkdir -p "$seeds/$target"; done
  # A sample node from the node builder; each file behind the selector byte that picks it (the
  # order of sessionFileNames in tests/support/fuzz_session.h).
  node="$seeds/node"
  "$build/ranode" make "$node" >/dev/null
  printf '\x1b[%s\x0b' C D E >"$node/GAUGE.ANS"
  names=(EXITINFO.BBS CONFIG.RA MODEM.RA USERON.BBS LANGUAGE.RA ENGLISH.RAL DORINFO1.DEF
         VEX_LUM.CFG GAUGE.ANS FGROUPS.RA MGROUPS.RA MSGINFO.BBS NODE1.RA LIMITS.RA PAGESTAT.RA)
  for i in "${!names[@]}"; do
    f="$node/${names[$i]}"
    [ -f "$f" ] || continue
    (printf "\\x$(printf %02x "$i")"; cat "$f") >"$seeds/session_files_fuzz/${names[$i]}"
  done
  cp "$seeds/session_files_fuzz"/* "$seeds/node_files_fuzz/"
  cp "$node/ENGLISH.RAL" "$seeds/ral_reader_fuzz/" 2>/dev/null || true
  # Each drop file behind the byte that picks its format (DOOR32.SYS, DOOR.SYS, CHAIN.TXT).
  printf '\0%s\r\n' 2 7 38400 "Some BBS" 5 "Jo Caller" Jo 30 45 1 3 >"$seeds/drop_files_fuzz/door32"
  { printf '\x01'; printf '%s\r\n' COM1: 38400 8 2 Y Y Y Y 0 "Jo Caller" Here 555 555 x 30 12 \
      01-02-95 2700 45 GR 24 Y 1,2 7 12-31-99 1 Y 0 0 0 0 1 x "The Sysop" Jo; } \
    >"$seeds/drop_files_fuzz/doorsys"
  { printf '\x02'; printf '%s\r\n' 1 Jo "Jo Caller" x 21 M 0 01/02/95 80 25 30 0 0 1 1 2700 \
      x x x 38400 1 "Some BBS" "The Sysop" 0 0 0 0 0 0 0 8N1 3; } >"$seeds/drop_files_fuzz/chain"
  if [ -d "$art" ]; then
    for f in "$art"/*.ans; do
      b="$(basename "$f")"
      (printf '\0'; cat "$f") >"$seeds/output_path_fuzz/ansi-$b"
      (printf '\x01\x7f'; cat "$f") >"$seeds/output_readings_fuzz/ansi-$b"
      (printf '\x08'; cat "$f") >"$seeds/session_files_fuzz/gauge-$b"
      cp "$f" "$seeds/emulator_paths_fuzz/$b"
    done
  fi
  # Each kind of sequence the emulator reads; the last bytes cut them into runs of one to eight.
  printf 'AB\x1b[1;31mC\x1b[2J\x1b[5;10H\x1b[s\x1b[?25lD\x1b[u\x1b(0E\x1b[0;255;256m\r\nF\x1b[K%b' \
    '\x07\x02\x05\x00\x03\x07\x01\x06\x04\x02\x07\x00' \
    >"$seeds/emulator_paths_fuzz/sequences"
  # AVATAR commands, a pattern in a pattern, mark-up codes and macros, cut into writes of 7.
  printf '\x02\x06AB\x19C\x05\x16\x01\x1e\x16\x19\x05\x16\x19\x01D\x03\x02\x0c\tE`F14:G``\x0bWH\x16\x0f\x1a' \
    >"$seeds/output_readings_fuzz/avatar"
  printf '\x01\x00\x19C\x05\x16\x01\x1e\t\x0c`B1:x\x06A\x1b[1;31mI' >"$seeds/output_readings_fuzz/ansi-bytes"
  printf '\x01\xff\xfb\x01\xff\xfd\x03hello\r\n\x1b[A\x1b[B\x1b[C\x1b[D\x00\x48\xff\xff\r\x00' \
    >"$seeds/caller_bytes_fuzz/telnet"
  printf '\x00plain\x1b[1;5A\x1bOP\x03\x7f\r\n' >"$seeds/caller_bytes_fuzz/raw"
  # The node's level list as it is (a caller of level 100), and as numbers and counted texts.
  (printf '\x00\x64\x00'; cat "$node/VEX_LUM.CFG") >"$seeds/level_list_fuzz/sample"
  { printf '\x01\x64\x00'; printf '\x0a\0\0\0\x05\0\0\0\x05\0\0\0\x12\0\0\0\x3c\0\0\0'
    printf '\x03\0\0\0\x0b\0\0\0\x0e\0\0\0\x0c\0\0\0\x0d\0\0\0'
    printf '\x00\x06Newbie\x0a\0\0\0\x04Hi!!\x01\x06Member\x08You are.'
    printf '\x00\x05Sysop\xff\xff\xff\x7f\x02Hi'; } >"$seeds/level_list_fuzz/numbers"
  # The sysop's keys: function and status-page keys, Alt keys, cursor keys as names and as raw
  # sequences, typed text.
  printf '\xffKEY_F(1)\x00\xffKEY_F(10)\x00\xfe\x1bx\xfe\xffkUP5\x00\x1b[1;3D\x1bOQ\xfeabc\r' \
    >"$seeds/sysop_keys_fuzz/keys"
  printf '\xffKEY_F(2)\x00\xffKEY_F(3)\x00\xffKEY_F(4)\x00\xffKEY_F(5)\x00\xffKEY_F(6)\x00\xfe' \
    >"$seeds/sysop_keys_fuzz/pages"
fi

# The first report of the undefined-behaviour sanitizer ends the run, as the address sanitizer's
# does, with a stack to read.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
logs="$build/logs"
mkdir -p "$logs"
run_target() {
  local target="$1" corpus="$corpora/$1" dict=()
  mkdir -p "$corpus"
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # shellcheck disable=SC2086
  "$build/$target" -max_total_time="$seconds" -timeout=20 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "${dict[@]}" ${FUZZ_FLAGS:-} "$corpus" "$seeds/$target"
}

status=0
if [ "$jobs" -le 1 ]; then
  for target in "${targets[@]}"; do
    echo "== $target: ${seconds}s"
    run_target "$target" || status=1
  done
  exit "$status"
fi

# Several at once: each target's output to its log, one line a target at the end.
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "== $target: ${seconds}s, log $logs/$target.log"
  run_target "$target" >"$logs/$target.log" 2>&1 &
  pids+=("$!")
done
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  result=ok
  wait "${pids[$i]}" || { result="STOPPED (see its log)"; status=1; }
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$target.log")"
  printf '%-20s %12s runs %8s a second  %s\n' "$target" "${runs:-?}" "${rate:-?}" "$result"
done
exit "$status"
