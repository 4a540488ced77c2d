#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: CTest, the sanitizer pass, then the views'
# tests, then the end-to-end tests in the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The tests expect the program's own Chinese texts unless they set a language themselves; C.UTF-8
# is on every machine and counts as Chinese.
export LC_ALL=C.UTF-8
unset LANGUAGE LC_MESSAGES
export MQDZ_BUILD_DIR=${MQDZ_BUILD_DIR:-build}
scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMQDZ_WERROR=ON
(cd "$MQDZ_BUILD_DIR" && ctest --output-on-failure -j"$(nproc)")
# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short fixed run
# of each fuzz target on its seeds (the pool's ThreadSanitizer tests ran in the CTest above).
scripts/sanitize.sh

if [[ -f frontend/package.json ]]; then
  (cd frontend && npx vitest run)
fi
if [[ -x tests/e2e/run.sh ]]; then
  tests/e2e/run.sh
fi
echo "test: all passed"
