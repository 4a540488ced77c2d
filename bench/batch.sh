#!/usr/bin/env bash
# Batch benchmark: `mqdz-cli compress` on a generated mixed corpus beside (a) the codecs' own
# programs run two at a time (cjpeg from mozjpeg, pngquant, gifsicle), (b) sharp and
# (c) @squoosh/cli, on the subsets each of them handles. Prints wall times, ratios, output sizes
# and the machine's load. Usage: bench/batch.sh [build-dir] [runs]; MQDZ_BENCH_WARMUP sets the
# warm-up runs (default 1).
# Needs hyperfine, pngquant, gifsicle, ImageMagick's convert and node; sharp and @squoosh/cli are
# installed into bench/node on first use (npm ci), never by scripts/setup.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
runs=${2:-3}
warmup=${MQDZ_BENCH_WARMUP:-1}
cli=$build/src/host/mqdz-cli
cjpeg=$build/_deps/mozjpeg/install/bin/cjpeg
for tool in "$cli" "$cjpeg"; do [[ -x $tool ]] || { echo "batch: $tool is missing" >&2; exit 1; }; done
for tool in hyperfine pngquant gifsicle convert node npm; do
  command -v "$tool" >/dev/null || { echo "batch: $tool is missing" >&2; exit 1; }
done
[[ -d $here/node/node_modules ]] || npm ci --prefix "$here/node" --no-audit --no-fund >&2
squoosh=$here/node/node_modules/.bin/squoosh-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/corpus.sh" "$work/in"
cd "$work"

# The codecs' jobs with the settings the engine uses, largest input first so that the two
# slots end together (the kindest order for the peers). One program per line, run without a shell.
jobs() {  # out-dir kinds...
  local out=$1
  shift
  for kind in "$@"; do
    for f in in/"$kind"/*; do
      local name
      name=$(basename "$f")
      case $kind in
        jpg) echo "$(stat -c %s "$f") $cjpeg -quality 70 -outfile $out/$name $f" ;;
        png) echo "$(stat -c %s "$f") pngquant --speed 3 --quality 0-100 --force --output $out/$name $f" ;;
        gif) echo "$(stat -c %s "$f") gifsicle --no-warnings --no-app-extensions -O3 --colors=256 -o $out/$name $f" ;;
      esac
    done
  done | sort -rn | cut -d' ' -f2-
}
jobs out/codecs_raster jpg png gif >codecs_raster.jobs
jobs out/codecs_jpgpng jpg png >codecs_jpgpng.jobs

names=(mqdz_all mqdz_raster codecs_raster mqdz_jpgpng codecs_jpgpng sharp_jpgpng squoosh_jpgpng)
commands=(
  "$cli compress in/jpg in/png in/gif in/svg -o out/mqdz_all"
  "$cli compress in/jpg in/png in/gif -o out/mqdz_raster"
  "mkdir -p out/codecs_raster && xargs -P2 -L1 env <codecs_raster.jobs"
  "$cli compress in/jpg in/png -o out/mqdz_jpgpng"
  "mkdir -p out/codecs_jpgpng && xargs -P2 -L1 env <codecs_jpgpng.jobs"
  "node $here/node/sharp-batch.mjs out/sharp_jpgpng in/jpg in/png"
  "NODE_OPTIONS=--no-experimental-fetch $squoosh --mozjpeg '{\"quality\":70}' -d out/squoosh_jpgpng in/jpg/* >/dev/null && NODE_OPTIONS=--no-experimental-fetch $squoosh --quant '{\"numColors\":256}' --oxipng '{}' -d out/squoosh_jpgpng in/png/* >/dev/null"
)
args=()
for i in "${!names[@]}"; do
  args+=(--prepare "rm -rf out/${names[$i]}" -n "${names[$i]}" "${commands[$i]}")
done

echo "load before: $(uptime)"
hyperfine --warmup "$warmup" --runs "$runs" --export-json times.json "${args[@]}" >&2
echo "load after:  $(uptime)"

# Input and output bytes per run, from the last timing run's outputs.
for n in "${names[@]}"; do
  echo "$n $(find "out/$n" -type f | wc -l) $(find "out/$n" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')"
done >sizes.txt
{
  for set in "all:jpg png gif svg" "raster:jpg png gif" "jpgpng:jpg png"; do
    label=${set%%:*}
    read -ra kinds <<<"${set#*:}"
    total=0
    count=0
    for kind in "${kinds[@]}"; do
      for f in in/"$kind"/*; do total=$((total + $(stat -c %s "$f"))); count=$((count + 1)); done
    done
    echo "$label $count $total"
  done
} >inputs.txt
node "$here/node/summary.mjs" times.json sizes.txt inputs.txt
