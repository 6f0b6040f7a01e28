#!/usr/bin/env bash
# Builds everything and starts the program on the data folder beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN="${BUILD_DIR:-build}/bin"
if [[ -x "$BIN/qingjianbu" ]]; then
  exec "$BIN/qingjianbu" "$@"
fi
# No window yet: prepare the data folder (first run copies the template) and check it.
exec "$BIN/qjbtool" start
