#!/usr/bin/env bash
# Window benchmark: 100 real photos dropped on the real window beside `mqdz-cli compress` on the
# same folder (MQDZ_BENCH_ROUNDS rounds of both, default 2), and a drop of 500 photos until every
# row shows (tests/e2e/bench/large_drop.bench.js), for one build or, with a second build
# directory, for both in turn in the same run (the second first: "before", then "after"). Prints
# the machine's load beside the figures.
#   bench/window.sh [build-dir] [other-build-dir]
# The photos are made by bench/photos.sh from installed Debian files into $TMPDIR/mqdz-bench-photos.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=("$(realpath "${1:-$here/../build}")")
[[ -n ${2:-} ]] && builds=("$(realpath "$2")" "${builds[0]}")
photos=${MQDZ_BENCH_PHOTO_DIR:-${TMPDIR:-/tmp}/mqdz-bench-photos}
"$here/photos.sh" "$photos" 100
"$here/photos.sh" "$photos" 500
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for build in "${builds[@]}"; do
  echo "== $build ($(git -C "$build/.." log -1 --format=%h 2>/dev/null || echo '?')) =="
  status=0
  MQDZ_E2E_TIMEOUT_MS=3600000 MQDZ_BUILD_DIR=$build MQDZ_BENCH_PHOTOS=$photos/photos-100 MQDZ_BENCH_ROWS=$photos/photos-500 \
    "$here/../tests/e2e/run.sh" bench/large_drop.bench.js >"$log" 2>&1 || status=$?
  sed -n -e 's/^# \\# /# /p' -e '/^not ok/,/^  \.\.\./p' "$log"
  # A run that could not start prints none of the lines above: show why instead of nothing.
  if ((status != 0)); then
    echo "window: the run for $build failed ($status); its last lines:" >&2
    tail -n 20 "$log" >&2
    exit "$status"
  fi
done
