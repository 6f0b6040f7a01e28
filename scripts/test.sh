#!/usr/bin/env bash
# Builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
if [[ "${CI:-}" == "true" || "${FUZZ_SHORT:-}" == "1" ]]; then bash scripts/fuzz-short.sh; fi
