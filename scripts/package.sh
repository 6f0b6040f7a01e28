#!/usr/bin/env bash
# Builds the Debian package: a packaged build (no self-updater, no update check; the package
# manager updates it) in build-package/, packed by CPack into build-package/*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQJB_PACKAGED=ON -DQJB_BUILD_TESTS=OFF -DQJB_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR"
(cd "$BUILD_DIR" && cpack -G DEB -B "$PWD")
ls "$BUILD_DIR"/*.deb
