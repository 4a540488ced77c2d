#!/usr/bin/env bash
# Run by run.sh inside a virtual display: starts the installed mqdz from the scratch root as a
# menu would, waits for its window, checks its title and class (the desktop entry's
# StartupWMClass) and that its engines are the installed program file itself, then ends it.
#
#   start_installed.sh ROOT VERSION HOME
set -euo pipefail
root="$1" version="$2" home="$3"
program="$root/usr/bin/mqdz"
# Engines are the program file started in its engine role.
engine="$program"
log="$home/mqdz.log"

# Nothing reaches the vendor's service, nothing is written outside the scratch home.
export NO_AT_BRIDGE=1 MQDZ_SERVER_URL=http://127.0.0.1:9 MQDZ_AUTOMATION=
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"

"$program" >"$log" 2>&1 &
pid=$!
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  local limit=$((SECONDS + 10))
  while ((SECONDS < limit)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
trap stop EXIT
die() {
  echo "FAIL: $*" >&2
  echo "--- mqdz's output:" >&2
  cat "$log" >&2
  exit 1
}

# Patience for a cold WebKit start on a shared machine, not an expected duration.
patience=60
window=""
deadline=$((SECONDS + patience))
while ((SECONDS < deadline)); do
  kill -0 "$pid" 2>/dev/null || die "mqdz ended before showing a window"
  window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || die "no visible window of mqdz within $patience s"

title="$(xdotool getwindowname "$window")"
echo "window $window: $title"
[[ "$title" == "沐禾图片压缩 $version" ]] || die "the window is titled '$title'"
xprop -id "$window" WM_CLASS
xdotool search --classname '^mqdz$' | grep -qx "$window" || die "the window's class name is not mqdz"

# The page starts the engine pool when it loads; its engines must be the installed program.
engines=0
deadline=$((SECONDS + patience))
while ((SECONDS < deadline)); do
  kill -0 "$pid" 2>/dev/null || die "mqdz ended while its engines started"
  engines=0 engine_pids=""
  for child in $(pgrep -P "$pid" || true); do
    if [[ "$(readlink "/proc/$child/exe" 2>/dev/null)" == "$engine" && "$(cat "/proc/$child/comm" 2>/dev/null)" == mqdz-engine ]]; then
      engines=$((engines + 1)) engine_pids+=" $child"
    fi
  done
  ((engines >= 2)) && break
  sleep 0.1
done
((engines >= 2)) || die "mqdz runs $engines engine(s) from $engine within $patience s"
echo "mqdz (pid $pid) runs $engines engines from $engine"

sleep 1
kill -0 "$pid" 2>/dev/null || die "mqdz ended by itself"
# WebKit's own processes too, so that none still writes into the scratch home afterwards.
children="$(pgrep -P "$pid" || true)"
stop
trap - EXIT
# Engines end when the program's end closes their input; none may outlive the check.
alive=""
deadline=$((SECONDS + 10))
while ((SECONDS < deadline)); do
  alive=""
  for e in $engine_pids; do kill -0 "$e" 2>/dev/null && alive+=" $e"; done
  [[ -z "$alive" ]] && break
  sleep 0.1
done
if [[ -n "$alive" ]]; then
  kill -KILL $alive 2>/dev/null || true
  die "engine(s)$alive outlived mqdz"
fi
for child in $children; do
  limit=$((SECONDS + 10))
  while ((SECONDS < limit)) && kill -0 "$child" 2>/dev/null; do sleep 0.1; done
  kill -KILL "$child" 2>/dev/null || true
done
echo "mqdz and its engines ended"
