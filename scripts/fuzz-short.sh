#!/usr/bin/env bash
# Builds the container fuzz target with clang and runs it briefly over seeds made by the writers.
# FUZZ_TIME (seconds, default 5) sets the length of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=$(command -v clang || command -v clang-14) CXX=$(command -v clang++ || command -v clang++-14) cmake -S . -B "$FUZZ_DIR" -G Ninja -DQJB_FUZZ=ON -DQJB_BUILD_TESTS=OFF \
  -DQJB_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_DIR" --target fuzz_container fuzz_container_seeds
corpus="$FUZZ_DIR/fuzz-corpus"
"$FUZZ_DIR/bin/fuzz_container_seeds" "$corpus"
"$FUZZ_DIR/bin/fuzz_container" -max_total_time="${FUZZ_TIME:-5}" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 "$corpus"
