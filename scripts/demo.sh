#!/usr/bin/env bash
# Makes a fresh sample node and runs the door on it in this terminal (a local session).
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
node="$root/demo-node"
rm -rf "$node"
"$root/$build/ranode" make "$node" --system 'C:\demo-node\' --baud 0
# The gauge's background: real ANSI art (MIT, see share/art/README.md).
cp "$root/share/art/drm-inq1.ans" "$node/VEX_LUM.ANS"
cd "$node"
export KIVO_DRIVE_C="$root"
export KIVO_SCREEN_DUMP="$node/screen.txt"
set +e
"$root/$build/vexlum"
code=$?
set -e
echo "vexlum ended with exit code $code; EXITINFO.BBS after the session:"
"$root/$build/ranode" dump "$node/EXITINFO.BBS" | grep -E '^(minutesLeft|minutesUsedToday|securityLevel|statusPage|exitTime) '
