#!/usr/bin/env bash
# What the program costs around the codecs, an OLD build against a NEW one in the same run:
# ROUNDS rounds (default 5) of interleaved pairs (old, new), each figure printed as the median of
# the per-round ratios, so that a machine shared with other work slows both sides alike.
#   (a) `mqdz compress` on 10 photos, wall time, beside the codecs at the same settings
#       (`djpeg | cjpeg -quality 70`, two at a time, largest first) and, when bench/node has it
#       installed, sharp (mozjpeg, quality 70, two in flight), timed in the same rounds;
#   (b) cores busy on 100 photos: CPU seconds of the whole process tree / wall seconds;
#   (c) one engine's start and "init": CPU seconds, peak RSS, private memory and PSS, read from
#       /proc halfway through its idle life during a batch (bench/node/engine-start.mjs);
#   (d) a batch of one 205 × 102 photo: wall and CPU seconds of the whole process tree, what a
#       start of the program costs around one small file.
# With MQDZ_BENCH_WINDOW=1, bench/window.sh follows for both builds (the window's idle and peak PSS).
#   bench/overhead.sh OLD-BUILD-DIR NEW-BUILD-DIR [ROUNDS]
# The photos are made by bench/photos.sh into $TMPDIR/mqdz-bench-photos. Needs node and GNU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-5}
mozjpeg=$new/_deps/mozjpeg/install/bin
for tool in "$old/src/host/mqdz" "$new/src/host/mqdz" "$mozjpeg/djpeg" "$mozjpeg/cjpeg" /usr/bin/time; do
  [[ -x $tool ]] || { echo "overhead: $tool is missing" >&2; exit 1; }
done
sharp=$([[ -d $here/node/node_modules/sharp ]] && echo yes || echo no)

photos=${MQDZ_BENCH_PHOTO_DIR:-${TMPDIR:-/tmp}/mqdz-bench-photos}
"$here/photos.sh" "$photos" 10
"$here/photos.sh" "$photos" 100
one=$photos/one-large
mkdir -p "$one"
cp "$photos/distinct/p24_grid.jpg" "$one/"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=$work/one-small
mkdir -p "$small"
# A smooth 205 × 102 picture, made by the codecs themselves so that no other tool is needed.
awk 'BEGIN { printf "P3\n205 102\n255\n"; for (y = 0; y < 102; y++) for (x = 0; x < 205; x++) print x, 2 * y, (x + y) % 256 }' |
  "$mozjpeg/cjpeg" -quality 90 -outfile "$small/small.jpg"
# One pipeline per line, largest input first so that the two slots end together.
for f in "$photos/photos-10"/*.jpg; do
  echo "$(stat -c %s "$f") $mozjpeg/djpeg $f | $mozjpeg/cjpeg -quality 70 -outfile $work/codecs/$(basename "$f")"
done | sort -rn | cut -d' ' -f2- >"$work/codecs.jobs"

# Prints "wall cpu" in seconds of COMMAND... and every process it waited for.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time"
}
compress() {  # build photo-folder
  rm -rf "$work/out"
  timed "$1/src/host/mqdz" compress "$2" -o "$work/out"
}
codecs() {
  rm -rf "$work/codecs" && mkdir -p "$work/codecs"
  timed xargs -P2 -I{} sh -c {} <"$work/codecs.jobs"
}
sharpBatch() {
  rm -rf "$work/sharp"
  timed node "$here/node/sharp-batch.mjs" "$work/sharp" "$photos/photos-10"
}
engineStart() {  # build
  rm -rf "$work/out"
  node "$here/node/engine-start.mjs" "$1/src/host/mqdz" compress "$one" -o "$work/out"
}

# One line per measurement into $work/figures: "name round value".
record() { echo "$1 $2 $3" >>"$work/figures"; }
json() { node -e "process.stdout.write(String(JSON.parse(process.argv[1])['$2']))" "$1"; }

echo "load before: $(uptime)"
# The commit a build directory was configured from.
commitOf() {
  git -C "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")" log -1 --format=%h 2>/dev/null ||
    echo '?'
}
echo "old: $old ($(commitOf "$old"))"
echo "new: $new ($(commitOf "$new"))"
compress "$old" "$photos/photos-10" >/dev/null  # warm the page cache for both
for ((r = 1; r <= rounds; r++)); do
  read -r wall cpu < <(codecs)
  record codecs10 "$r" "$wall"
  record codecs10cpu "$r" "$cpu"
  for side in old new; do
    build=${!side}
    read -r wall cpu < <(compress "$build" "$photos/photos-10")
    record "${side}10" "$r" "$wall"
    record "${side}10cpu" "$r" "$cpu"
  done
  if [[ $sharp == yes ]]; then
    read -r wall cpu < <(sharpBatch)
    record sharp10 "$r" "$wall"
    record sharp10cpu "$r" "$cpu"
  fi
  for side in old new; do
    build=${!side}
    read -r wall cpu < <(compress "$build" "$photos/photos-100")
    record "${side}100wall" "$r" "$wall"
    record "${side}100cpu" "$r" "$cpu"
    record "${side}100cores" "$r" "$(awk -v c="$cpu" -v w="$wall" 'BEGIN {printf "%.3f", c / w}')"
    seen=$(engineStart "$build")
    for key in cpu peakRss private pss; do record "${side}engine_$key" "$r" "$(json "$seen" "$key")"; done
    read -r wall cpu < <(compress "$build" "$small")
    record "${side}small" "$r" "$wall"
    record "${side}smallcpu" "$r" "$cpu"
  done
  echo "round $r of $rounds done; load: $(uptime | sed 's/.*load average: //')" >&2
  grep " $r " "$work/figures" | tr '\n' ';' >&2
  echo >&2
done

node - "$work/figures" "$rounds" "$sharp" <<'EOF'
const [path, rounds, sharp] = process.argv.slice(2);
const { readFileSync } = await import('node:fs');
const byName = {};
for (const line of readFileSync(path, 'utf8').trim().split('\n')) {
  const [name, round, value] = line.split(' ');
  (byName[name] ??= [])[+round - 1] = +value;
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ratios = (a, b) => byName[a].map((x, i) => x / byName[b][i]);
const f = (x, d = 2) => x.toFixed(d);
const row = (label, unit, digits, a, b) =>
  console.log(
    `${label.padEnd(40)} old ${f(median(byName[a]), digits).padStart(8)} ${unit.padEnd(4)} new ${f(median(byName[b]), digits).padStart(8)} ${unit.padEnd(4)} new/old ${f(median(ratios(b, a)), 3)}  (per round: ${ratios(b, a).map((x) => f(x, 3)).join(' ')})`,
  );
console.log(`medians of ${rounds} rounds; ratios are medians of the per-round ratios`);
console.log('(a) 10 photos, wall');
row('  mqdz compress', 's', 2, 'old10', 'new10');
console.log(`  codecs djpeg|cjpeg -quality 70, 2 at a time: ${f(median(byName.codecs10))} s`);
console.log(`  mqdz / codecs                            old ${f(median(ratios('old10', 'codecs10')), 3)}      new ${f(median(ratios('new10', 'codecs10')), 3)}`);
if (sharp === 'yes') {
  console.log(`  sharp, 2 in flight: ${f(median(byName.sharp10))} s`);
  console.log(`  mqdz / sharp                             old ${f(median(ratios('old10', 'sharp10')), 3)}      new ${f(median(ratios('new10', 'sharp10')), 3)}`);
}
console.log('(a) 10 photos, CPU of the process tree (steadier than wall time on a busy machine)');
row('  mqdz compress', 's', 2, 'old10cpu', 'new10cpu');
console.log(`  codecs: ${f(median(byName.codecs10cpu))} s`);
console.log(`  mqdz / codecs                            old ${f(median(ratios('old10cpu', 'codecs10cpu')), 3)}      new ${f(median(ratios('new10cpu', 'codecs10cpu')), 3)}`);
if (sharp === 'yes') console.log(`  sharp: ${f(median(byName.sharp10cpu))} s`);
console.log('(b) 100 photos');
row('  wall', 's', 2, 'old100wall', 'new100wall');
row('  CPU of the process tree', 's', 2, 'old100cpu', 'new100cpu');
row('  cores busy (CPU / wall)', '', 2, 'old100cores', 'new100cores');
console.log('(c) one engine, start + init, idle during a batch');
row('  CPU', 's', 3, 'oldengine_cpu', 'newengine_cpu');
row('  peak RSS', 'KiB', 0, 'oldengine_peakRss', 'newengine_peakRss');
row('  private (clean + dirty)', 'KiB', 0, 'oldengine_private', 'newengine_private');
row('  PSS', 'KiB', 0, 'oldengine_pss', 'newengine_pss');
console.log('(d) a batch of one 205 × 102 photo');
row('  wall', 's', 3, 'oldsmall', 'newsmall');
row('  CPU of the process tree', 's', 3, 'oldsmallcpu', 'newsmallcpu');
EOF
echo "load after: $(uptime)"

if [[ ${MQDZ_BENCH_WINDOW:-0} == 1 ]]; then
  "$here/window.sh" "$new" "$old"
fi
