#!/usr/bin/env bash
# Lets a real telnet client call the door: listens on a loopback port with socat and, for
# every call, makes a fresh node with ranode and runs the door on it with the caller on
# COM1 over the door's standard input and output, speaking telnet.
#   scripts/serve.sh [BUILD_DIR] [PORT] [utf8]   then: telnet 127.0.0.1 PORT
# utf8: the caller's terminal gets UTF-8 instead of CP437 (KIVO_COM1=stdio,telnet,utf8).
# ART=FILE.ans shows that art as the gauge's background (default: share/art/drm-inq1.ans).
set -euo pipefail
build=${1:-build/release}
port=${2:-2323}
extra=${3:-}
link=stdio,telnet${extra:+,$extra}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--call" ]; then
  # One call: socat runs this with the connection on standard input and output.
  build=$2
  link=stdio,telnet${3:+,$3}
  node=$(mktemp -d "${TMPDIR:-/tmp}/kivo-call.XXXXXX")
  trap 'rm -rf "$node"' EXIT
  name=$(basename "$node")
  "$root/$build/ranode" make "$node" --system "C:\\$name\\" --com 1 --baud 38400 >/dev/null
  cp "${ART:-$root/share/art/drm-inq1.ans}" "$node/VEX_LUM.ANS"
  cd "$node"
  export KIVO_DRIVE_C="$node/.."
  export KIVO_COM1=$link
  export KIVO_SCREEN=none
  set +e
  "$root/$build/vexlum"
  code=$?
  set -e
  echo "call ended: exit code $code" >&2
  exit 0
fi
echo "Listening on 127.0.0.1:$port ($link); call with: telnet 127.0.0.1 $port" >&2
exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
  "EXEC:$root/scripts/serve.sh --call $build $extra,nofork"
