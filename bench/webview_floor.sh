#!/usr/bin/env bash
# The window's idle memory against its floor: a blank WebKitGTK web view (webview_floor.c) in a
# window of the same size, with WebKit's own rendering and with the rendering the program picks
# without a GPU (Skia on the CPU), beside the program's window idle after the same settling time.
# PSS per process (from /proc/PID/smaps_rollup), the median of ROUNDS rounds (default 3).
#   bench/webview_floor.sh [build-dir] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-3}
settle=${MQDZ_BENCH_SETTLE_S:-8}
[[ -x $build/src/host/mqdz ]] || { echo "webview_floor: $build/src/host/mqdz is missing" >&2; exit 1; }

if [[ -z ${MQDZ_FLOOR_INSIDE:-} ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # shellcheck disable=SC2046
  cc -O2 -o "$work/webview_floor" "$here/webview_floor.c" $(pkg-config --cflags --libs webkit2gtk-4.1)
  # Not exec: the trap removes the work folder once the run inside the display ends.
  MQDZ_FLOOR_INSIDE=$work xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
    dbus-run-session -- "$0" "$build" "$rounds" 2> >(grep -v '^dbus-daemon' >&2)
  exit
fi
work=$MQDZ_FLOOR_INSIDE
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true' EXIT
sleep 1

pssOf() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
treeOf() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do treeOf "$child"; done  # pids, one word each
}
# Starts the command with a fresh home, waits, prints "name KiB" for each process and the total.
measure() {  # label command...
  local label=$1 home pid total=0 p name pss
  shift
  home=$(mktemp -d "$work/home.XXXX")
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
    NO_AT_BRIDGE=1 MQDZ_SERVER_URL=http://127.0.0.1:9 "$@" >"$work/out.log" 2>&1 &
  pid=$!
  sleep "$settle"
  for p in $(treeOf "$pid"); do
    case $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) in
      *WebKitWebProcess*) name=web ;;
      *WebKitNetworkProcess*) name=network ;;
      *) name=$([[ $p == "$pid" ]] && echo host || echo helpers) ;;
    esac
    pss=$(pssOf "$p")
    echo "$label $name $pss"
    total=$((total + pss))
  done
  echo "$label total $total"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for ((r = 1; r <= rounds; r++)); do
  measure blank "$work/webview_floor"
  WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 measure blank-cpu "$work/webview_floor"
  measure window "$build/src/host/mqdz"
done >"$work/figures"

echo "idle PSS in MB, median of $rounds rounds, ${settle} s after the start"
node - "$work/figures" <<'NODE'
const { readFileSync } = await import('node:fs')
// "label name KiB" lines in run order; a label's round ends with its "total" line, and the
// helpers (engines, launcher) of one round add up.
const rows = {}
const round = {}
for (const line of readFileSync(process.argv[2], 'utf8').trim().split('\n')) {
  const [label, name, kib] = line.split(' ')
  const r = round[label] ?? 0
  const byRound = ((rows[label] ??= {})[name] ??= [])
  byRound[r] = (byRound[r] ?? 0) + +kib
  if (name === 'total') round[label] = r + 1
}
const median = (xs) => [...xs].sort((a, b) => a - b)[(xs.length - 1) >> 1]
const names = ['host', 'web', 'network', 'helpers', 'total']
console.log(['', ...names].map((n) => n.padStart(10)).join(''))
for (const [label, byName] of Object.entries(rows)) {
  const cells = names.map((n) => (byName[n] ? (median(byName[n]) / 1024).toFixed(0) : '-').padStart(10))
  console.log(label.padStart(10) + cells.join(''))
}
NODE
