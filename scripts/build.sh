#!/usr/bin/env bash
# Configures and builds into build/ (or $MQDZ_BUILD_DIR). Extra arguments go to cmake configure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MQDZ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
