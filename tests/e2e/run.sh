#!/usr/bin/env bash
# End-to-end tests: the real program in a virtual X display with openbox as window manager,
# driven by WebKitWebDriver through node's test runner. Needs a finished build
# ($MQDZ_BUILD_DIR, default build/). Arguments, if any, are the test files to run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [[ -z "${MQDZ_E2E_INSIDE:-}" ]]; then
  build="${MQDZ_BUILD_DIR:-build}"
  [[ "$build" = /* ]] || build="$root/$build"
  export MQDZ_E2E_PROGRAM="$build/src/host/mqdz"
  export MQDZ_E2E_DRAG_SOURCE="$build/tests/shell/drag_source"
  export MQDZ_E2E_SLOW_GIFSICLE="$build/tests/pool/slow_gifsicle"
  # The program trusting the test signing key, for the signed update test.
  export MQDZ_E2E_SIGNED_PROGRAM="$build/src/host/mqdz-test-signed"
  # Needed only by the update and wish tests, which say so when it is missing.
  export MQDZ_E2E_SERVICE="$build/src/vendor_service/mqdz-service"
  for f in "$MQDZ_E2E_PROGRAM" "$MQDZ_E2E_DRAG_SOURCE" "$MQDZ_E2E_SLOW_GIFSICLE"; do
    [[ -x "$f" ]] || { echo "e2e: $f is missing; build first" >&2; exit 1; }
  done
  if [[ ! -d "$here/node_modules" ]]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  export MQDZ_E2E_INSIDE=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
    dbus-run-session -- "$0" "$@"
fi

# From here on inside the virtual display, with a session bus of our own.
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true; wait "$openbox_pid" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || { echo "e2e: openbox did not start" >&2; exit 1; }

export MQDZ_AUTOMATION=1 NO_AT_BRIDGE=1
# Tests that want a service start their own; the others ask a closed loopback port, never the
# vendor's real service.
export MQDZ_SERVER_URL="${MQDZ_SERVER_URL:-http://127.0.0.1:9}"
export MQDZ_E2E_ROOT="$root"
cd "$here"
if (($# == 0)); then set -- *.test.js; fi
# One program at a time: the tests share the display, its pointer and its focus. The time
# limit only ends a test that hangs; benchmarks set a longer one.
node --test --test-concurrency=1 --test-timeout="${MQDZ_E2E_TIMEOUT_MS:-180000}" "$@"
