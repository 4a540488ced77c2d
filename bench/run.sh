#!/usr/bin/env bash
# Times mqdz-cli's compress step per format beside the codecs' own programs on a generated corpus
# and prints output sizes. Usage: bench/run.sh [build-dir]. Needs hyperfine, pngquant, gifsicle.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cli=$build/src/host/mqdz-cli
cjpeg=$build/_deps/mozjpeg/install/bin/cjpeg
work=$build/bench-corpus
mkdir -p "$work"
cd "$work"

# A corpus with photo-like and screenshot-like content; generated, never committed.
[[ -f photo_12mp.jpg ]] || convert -size 4000x3000 plasma:fractal -seed 11 -blur 0x1 -quality 92 photo_12mp.jpg
[[ -f photo_2mp.jpg ]] || convert -size 1920x1080 plasma:fractal -seed 12 -quality 92 photo_2mp.jpg
[[ -f photo_alpha.png ]] || convert -size 1200x800 plasma:fractal -seed 13 \( -size 1200x800 radial-gradient:white-black \) \
  -alpha off -compose CopyOpacity -composite -depth 8 photo_alpha.png
[[ -f screenshot.png ]] || convert -size 1600x900 xc:'#f4f6fa' -fill '#3370ff' -draw 'rectangle 40,40 600,300' \
  -fill black -pointsize 28 -draw "text 60,400 'Lorem ipsum dolor sit amet 1234567890'" \
  -fill '#e03030' -draw 'circle 1100,450 1100,650' -depth 8 screenshot.png
[[ -f anim.gif ]] || convert -size 320x240 plasma:fractal -seed 14 \( +clone -rotate 90 -resize 320x240! \) \
  \( +clone -flip \) -loop 0 -set delay 8 anim.gif

size() { stat -c %s "$1"; }

echo "== output sizes (bytes) =="
printf '%-18s %10s %10s %10s\n' file input mqdz peer
"$cli" process photo_12mp.jpg -o m12.jpg >/dev/null; "$cjpeg" -quality 70 -outfile p12.jpg photo_12mp.jpg
printf '%-18s %10s %10s %10s  (cjpeg -quality 70)\n' photo_12mp.jpg "$(size photo_12mp.jpg)" "$(size m12.jpg)" "$(size p12.jpg)"
"$cli" process photo_2mp.jpg -o m2.jpg >/dev/null; "$cjpeg" -quality 70 -outfile p2.jpg photo_2mp.jpg
printf '%-18s %10s %10s %10s  (cjpeg -quality 70)\n' photo_2mp.jpg "$(size photo_2mp.jpg)" "$(size m2.jpg)" "$(size p2.jpg)"
for f in photo_alpha.png screenshot.png; do
  "$cli" process "$f" -o "m_$f" >/dev/null
  pngquant --speed 3 --quality 0-100 --force --output "p_$f" "$f"
  printf '%-18s %10s %10s %10s  (pngquant --speed 3 --quality 0-100)\n' "$f" "$(size "$f")" "$(size "m_$f")" "$(size "p_$f")"
done
"$cli" process anim.gif -o m.gif >/dev/null; gifsicle -O3 anim.gif -o p.gif
printf '%-18s %10s %10s %10s  (gifsicle -O3)\n' anim.gif "$(size anim.gif)" "$(size m.gif)" "$(size p.gif)"

echo "== time =="
hyperfine -N --warmup 1 --runs 5 --export-markdown times.md \
  -n "mqdz jpeg 12MP" "$cli process photo_12mp.jpg -o m12.jpg" \
  -n "cjpeg 12MP" "$cjpeg -quality 70 -outfile p12.jpg photo_12mp.jpg" \
  -n "mqdz png photo" "$cli process photo_alpha.png -o m_photo_alpha.png" \
  -n "pngquant photo" "pngquant --speed 3 --quality 0-100 --force --output p_photo_alpha.png photo_alpha.png" \
  -n "mqdz png screenshot" "$cli process screenshot.png -o m_screenshot.png" \
  -n "pngquant screenshot" "pngquant --speed 3 --quality 0-100 --force --output p_screenshot.png screenshot.png" \
  -n "mqdz gif" "$cli process anim.gif -o m.gif" \
  -n "gifsicle -O3" "gifsicle -O3 anim.gif -o p.gif" >/dev/null
cat times.md
