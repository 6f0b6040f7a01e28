#!/usr/bin/env bash
# Builds everything and starts the program on the data folder beside it (build/bin); the first
# run copies the empty template there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN="${BUILD_DIR:-build}/bin"
exec "$BIN/qingjianbu" "$@"
