#!/usr/bin/env bash
# WebP and AVIF output beside the codecs' own command-line tools at the same settings: for each
# photo of bench/photos.sh (and the PNGs with alpha and screenshots of bench/corpus.sh), the bytes,
# the seconds and the PSNR against the source of
#   ours  `mqdz-cli process --ops {compress, outputFormat webp|avif}` (one engine, as in a batch)
#   peer  `cwebp -q Q` and `avifenc -c aom` at the same quantizers, speed, chroma and colour tags
# and the time of our JPEG re-encode of the same photo (AVIF may take at most twice that).
# avifenc copies a 4:2:0 JPEG's planes as they are, where we encode the shown RGB pixels (turned,
# in sRGB) as the JPEG path does; "px" is avifenc given those same pixels (a PNG of the source).
# Then `mqdz-cli compress --format webp|avif` over the whole set, every output checked with
# webpinfo / avifdec. The peers and ImageMagick come from Debian (installed here when missing,
# only for this benchmark).
#   bench/formats.sh [build-dir] [work-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
work=${2:-${TMPDIR:-/tmp}/mqdz-bench-formats}
cli=$build/src/host/mqdz-cli
webp_quality=75
avif_quality=60
# The quantizer and the speed the engine uses for that quality (src/engine/encode/avif_encode.h).
avif_q=$(((((100 - avif_quality) * 63) + 50) / 100))
avif_speed=$(sed -n 's/.*kAvifSpeed = \([0-9]*\);.*/\1/p' "$here/../src/engine/encode/avif_encode.h")

need=()
for p in webp libavif-bin imagemagick plasma-workspace-wallpapers; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) == 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p "$work/set" "$work/out"
"$here/photos.sh" "$work/photos" 11 2>/dev/null
[[ -d $work/corpus/png ]] || "$here/corpus.sh" "$work/corpus" >/dev/null
cp "$work"/photos/distinct/*.jpg "$work"/corpus/png/*.png "$work/set/"

# Seconds of wall time, user CPU and system CPU of one command; its output goes to /dev/null.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%.2f", $1}' "$work/time"
}
# PSNR in dB of a decoded output against its source (RGB and, where present, alpha).
psnr() {
  compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{printf "%.2f", $1}'
}
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f%%", (a - b) * 100 / b }'; }

printf '%-18s %5s %9s | %9s %9s %7s %6s %6s %5s %5s | %9s %9s %7s %6s %6s %5s %5s | %7s %6s | %5s\n' \
  photo MP source webp cwebp diff psnr psnr s s avif avifenc diff psnr psnr s s px-diff psnr jpg_s
worst_webp=0 worst_avif=0 worst_avif_px=0
for src in "$work"/set/*; do
  name=$(basename "${src%.*}")
  ext=${src##*.}
  o=$work/out/$name
  read -r w h < <(identify -format '%w %h\n' "$src" | head -1)
  mp=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.1f", w * h / 1e6 }')
  convert "$src" "$o.src.png"
  chroma=444
  [[ $ext == jpg ]] && chroma=420

  ops_webp="{\"compress\":{\"enabled\":true,\"outputFormat\":\"webp\",\"webpQuality\":$webp_quality}}"
  ops_avif="{\"compress\":{\"enabled\":true,\"outputFormat\":\"avif\",\"avifQuality\":$avif_quality}}"
  t_ours_webp=$(timed "$cli" process "$src" -o "$o.ours.webp" --ops "$ops_webp")
  t_cwebp=$(timed cwebp -quiet -q "$webp_quality" "$src" -o "$o.cwebp.webp")
  t_ours_avif=$(timed "$cli" process "$src" -o "$o.ours.avif" --ops "$ops_avif")
  t_avifenc=$(timed avifenc -c aom -j 1 -s "$avif_speed" --min "$avif_q" --max "$avif_q" \
    --minalpha "$avif_q" --maxalpha "$avif_q" -y "$chroma" -r full --cicp 1/13/6 \
    --ignore-exif --ignore-xmp --ignore-icc "$src" "$o.avifenc.avif")
  avifenc -c aom -j 1 -s "$avif_speed" --min "$avif_q" --max "$avif_q" --minalpha "$avif_q" \
    --maxalpha "$avif_q" -y "$chroma" -r full --cicp 1/13/6 --ignore-exif --ignore-xmp --ignore-icc \
    "$o.src.png" "$o.avifenc-px.avif" >/dev/null
  t_jpeg=-
  [[ $ext == jpg ]] && t_jpeg=$(timed "$cli" process "$src" -o "$o.ours.jpg" --quality 70)

  for f in ours.webp cwebp.webp; do dwebp -quiet "$o.$f" -o "$o.$f.png"; done
  for f in ours.avif avifenc.avif avifenc-px.avif; do avifdec "$o.$f" "$o.$f.png" >/dev/null; done
  s_ours_webp=$(stat -c %s "$o.ours.webp") s_cwebp=$(stat -c %s "$o.cwebp.webp")
  s_ours_avif=$(stat -c %s "$o.ours.avif") s_avifenc=$(stat -c %s "$o.avifenc.avif")
  d_webp=$(pct "$s_ours_webp" "$s_cwebp")
  d_avif=$(pct "$s_ours_avif" "$s_avifenc")
  d_avif_px=$(pct "$s_ours_avif" "$(stat -c %s "$o.avifenc-px.avif")")
  worst_webp=$(awk -v a="$worst_webp" -v d="${d_webp%\%}" 'BEGIN { d = d < 0 ? -d : d; print (d > a ? d : a) }')
  worst_avif=$(awk -v a="$worst_avif" -v d="${d_avif%\%}" 'BEGIN { d = d < 0 ? -d : d; print (d > a ? d : a) }')
  worst_avif_px=$(awk -v a="$worst_avif_px" -v d="${d_avif_px%\%}" 'BEGIN { d = d < 0 ? -d : d; print (d > a ? d : a) }')
  printf '%-18s %5s %9s | %9s %9s %7s %6s %6s %5s %5s | %9s %9s %7s %6s %6s %5s %5s | %7s %6s | %5s\n' \
    "$name.$ext" "$mp" "$(stat -c %s "$src")" \
    "$s_ours_webp" "$s_cwebp" "$d_webp" \
    "$(psnr "$o.src.png" "$o.ours.webp.png")" "$(psnr "$o.src.png" "$o.cwebp.webp.png")" \
    "$t_ours_webp" "$t_cwebp" \
    "$s_ours_avif" "$s_avifenc" "$d_avif" \
    "$(psnr "$o.src.png" "$o.ours.avif.png")" "$(psnr "$o.src.png" "$o.avifenc.avif.png")" \
    "$t_ours_avif" "$t_avifenc" \
    "$d_avif_px" "$(psnr "$o.src.png" "$o.avifenc-px.avif.png")" "$t_jpeg"
done
echo "largest size difference: webp ${worst_webp}%, avif ${worst_avif}% (${worst_avif_px}% on the same pixels) (webp q$webp_quality;" \
  "avif quality $avif_quality = quantizer $avif_q, aom speed $avif_speed, one thread)"

# The command line over the whole set: every output a valid file of its format.
for format in webp avif; do
  rm -rf "$work/cli-$format"
  "$cli" compress "$work/set" -o "$work/cli-$format" --format "$format" >"$work/cli-$format.log"
  valid=0 total=0
  for f in "$work/cli-$format"/*; do
    total=$((total + 1))
    case $f in
      *.webp) webpinfo -quiet "$f" >/dev/null && valid=$((valid + 1)) ;;
      *.avif) avifdec "$f" "$work/check.png" >/dev/null && valid=$((valid + 1)) ;;
      *) valid=$((valid + 1)) ;;  # the source, kept in its own format where it was smaller
    esac
  done
  echo "mqdz compress --format $format: $valid of $total outputs valid; $(tail -1 "$work/cli-$format.log")"
done
