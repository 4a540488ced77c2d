#!/usr/bin/env bash
# Window benchmark: 100 real photos dropped on the real window beside `mqdz-cli compress` on the
# same folder, and a drop of 500 photos until every row shows (tests/e2e/bench/large_drop.bench.js).
# For one build: MQDZ_BENCH_ROUNDS rounds (default 2) of both, the figures as they come. With a
# second, older build directory: MQDZ_BENCH_ROUNDS rounds (default 5) of interleaved pairs (old,
# new), then each figure as the median of the rounds and the median of the per-round new/old
# ratios, so that the machine's drift slows both sides alike; the 500-file drop once each.
#   bench/window.sh [build-dir] [older-build-dir]
# The photos are made by bench/photos.sh from installed Debian files into $TMPDIR/mqdz-bench-photos.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
new=$(realpath "${1:-$here/../build}")
old=$([[ -n ${2:-} ]] && realpath "$2" || true)
photos=${MQDZ_BENCH_PHOTO_DIR:-${TMPDIR:-/tmp}/mqdz-bench-photos}
"$here/photos.sh" "$photos" 100
"$here/photos.sh" "$photos" 500
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commitOf() { git -C "$1/.." log -1 --format=%h 2>/dev/null || echo '?'; }

# Runs the benchmark file for BUILD with the further arguments and prints its figure lines (and
# any failed test); a run that could not start prints none of them, so then its last lines.
bench() {  # build args...
  local build=$1 status=0
  shift
  MQDZ_E2E_TIMEOUT_MS=3600000 MQDZ_BUILD_DIR=$build MQDZ_BENCH_PHOTOS=$photos/photos-100 MQDZ_BENCH_ROWS=$photos/photos-500 \
    "$here/../tests/e2e/run.sh" "$@" bench/large_drop.bench.js >"$work/log" 2>&1 || status=$?
  sed -n -e 's/^# \\# /# /p' -e '/^not ok/,/^  \.\.\./p' "$work/log"
  if ((status != 0)); then
    echo "window: the run for $build failed ($status); its last lines:" >&2
    tail -n 20 "$work/log" >&2
    exit "$status"
  fi
}

if [[ -z $old ]]; then
  echo "== $new ($(commitOf "$new")) =="
  bench "$new"
  exit 0
fi

rounds=${MQDZ_BENCH_ROUNDS:-5}
echo "old: $old ($(commitOf "$old"))"
echo "new: $new ($(commitOf "$new"))"
for ((r = 1; r <= rounds; r++)); do
  for side in old new; do
    echo "== round $r of $rounds, $side =="
    MQDZ_BENCH_ROUNDS=1 bench "${!side}" --test-name-pattern='a batch of photos' >"$work/round"
    cat "$work/round"
    # One line per figure into $work/figures: "side name round value".
    sed -n -e 's/^# mqdz-cli compress: \([0-9.]*\) s wall.* PSS \([0-9]*\) MB$/cliWall \1\ncliPss \2/p' \
      -e 's/^# window idle before the drop: .* PSS \([0-9]*\) MB$/idlePss \1/p' \
      -e 's/^# window: drop to .*: \([0-9.]*\) s wall = \([0-9.]*\) × mqdz-cli$/windowWall \1\nwindowPerCli \2/p' \
      -e "s/^#   peak of the program's processes together: .* PSS \([0-9]*\) MB$/peakPss \1/p" \
      "$work/round" | while read -r name value; do echo "$side $name $r $value"; done >>"$work/figures"
  done
done
for side in old new; do
  echo "== 500-file drop, $side =="
  bench "${!side}" --test-name-pattern='a drop of'
done

node - "$work/figures" "$rounds" <<'EOF'
const [path, rounds] = process.argv.slice(2)
const { readFileSync } = await import('node:fs')
const v = { old: {}, new: {} }
for (const line of readFileSync(path, 'utf8').trim().split('\n')) {
  const [side, name, round, value] = line.split(' ')
  ;(v[side][name] ??= [])[+round - 1] = +value
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
console.log(`medians of ${rounds} rounds; new/old is the median of the per-round ratios`)
const rows = [
  ['mqdz-cli compress, 100 photos, wall', 'cliWall', 's'],
  ['window, drop to all done, wall', 'windowWall', 's'],
  ['window / mqdz-cli (same round)', 'windowPerCli', 'x'],
  ['window idle before the drop, PSS', 'idlePss', 'MB'],
  ['window peak during the batch, PSS', 'peakPss', 'MB'],
  ['mqdz-cli peak, PSS', 'cliPss', 'MB'],
]
for (const [label, name, unit] of rows) {
  const o = v.old[name] ?? []
  const n = v.new[name] ?? []
  if (o.length !== Number(rounds) || n.length !== Number(rounds)) {
    console.log(`${label.padEnd(36)} not read in every round`)
    continue
  }
  const ratios = n.map((x, i) => x / o[i])
  console.log(
    `${label.padEnd(36)} old ${String(median(o)).padStart(7)} ${unit.padEnd(2)}  new ${String(median(n)).padStart(7)} ${unit.padEnd(2)}  new/old ${median(ratios).toFixed(3)}  (per round: ${ratios.map((x) => x.toFixed(3)).join(' ')})`,
  )
}
EOF
