#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (and with --bench, the benchmarks),
# when they are missing.
# As root it installs them; otherwise it names them and fails.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev
          libbenchmark-dev libvterm-dev libtelnet-dev zlib1g-dev socat tmux clang systemd
          strace asciinema valgrind)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
}

install_missing "${packages[@]}"
# libFuzzer for the fuzz targets' short runs comes with clang's runtime libraries, packaged per
# clang version.
install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
# `--bench`: callgrind counts the output path's instructions for make bench.
if [ "${1:-}" = "--bench" ]; then install_missing valgrind; fi
