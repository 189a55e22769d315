#!/usr/bin/env bash
# Configures and builds into build/ (or $KIRU_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIRU_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DKIRU_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
