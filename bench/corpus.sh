#!/usr/bin/env bash
# Writes the mixed batch corpus into DIR: photos (JPEG), screenshots and a photo with alpha
# (PNG), GIF animations and SVG icons, each kind in its own sub-folder. Fixed seeds (set before
# each generator, where ImageMagick reads them) and no PNG time chunks, so the same ImageMagick
# gives the same bytes. Usage: bench/corpus.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"/{jpg,png,gif,svg}
cd "$dir"

photo() {  # name width height seed
  convert -size "$2x$3" -seed "$4" plasma:fractal -blur 0x2 \
    \( -size "$2x$3" xc: -seed "$4" +noise Gaussian -colorspace gray \) -compose softlight -composite \
    -quality 92 "jpg/$1.jpg"
}
photo photo_12mp 4000 3000 11
photo photo_6mp 3000 2000 12
photo photo_fhd_a 1920 1080 13
photo photo_fhd_b 1920 1080 14
photo photo_small 800 600 15

screenshot() {  # name width height accent seed
  convert -size "$2x$3" xc:'#f4f6fa' \
    -fill '#ffffff' -draw "rectangle 0,0 $2,56" -fill "$4" -draw "rectangle 24,90 $(($2 / 3)),$(($3 - 40))" \
    -fill '#222222' -pointsize 22 \
    -draw "text $(($2 / 3 + 40)),120 'Quarterly report 2026 — revenue, costs and margin'" \
    -draw "text $(($2 / 3 + 40)),170 'Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789'" \
    -draw "text $(($2 / 3 + 40)),220 'Sed do eiusmod tempor incididunt ut labore et dolore magna aliqua'" \
    -fill '#e03030' -draw "circle $(($2 * 3 / 4)),$(($3 * 2 / 3)) $(($2 * 3 / 4)),$(($3 * 2 / 3 + 120))" \
    \( -size 480x270 -seed "$5" plasma:fractal \) -geometry +$(($2 / 3 + 40))+260 -composite \
    -depth 8 -define png:exclude-chunks=date,time "png/$1.png"
}
screenshot screen_fhd_blue 1920 1080 '#3370ff' 21
screenshot screen_fhd_green 1920 1080 '#2a9d5c' 22
screenshot screen_qhd 2560 1440 '#8a4dff' 23
screenshot screen_laptop 1366 768 '#ff8a00' 24
convert -size 1200x800 -seed 25 plasma:fractal -blur 0x2 \
  \( -size 1200x800 radial-gradient:white-black \) -alpha off -compose CopyOpacity -composite \
  -depth 8 -define png:exclude-chunks=date,time png/photo_alpha.png

animation() {  # name width height frames seed
  local frames=()
  for ((i = 0; i < $4; i++)); do frames+=(\( -size "$2x$3" -seed $(($5 + i)) plasma:fractal -blur 0x1 \)); done
  convert "${frames[@]}" -set delay 8 -loop 0 "gif/$1.gif"
}
animation anim_small 320 240 8 31
animation anim_wide 480 270 12 41
animation anim_banner 640 120 6 51

# Icons as an editor saves them: declaration, comments, metadata, indentation, long decimals.
for i in $(seq 1 12); do
  hue=$((i * 29 % 360))
  {
    printf '<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
    printf '<!-- Generator: hand-written icon %d for the batch benchmark -->\n' "$i"
    printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="128" height="128" viewBox="0 0 128 128" version="1.1">\n'
    printf '  <metadata>\n    <rdf>icon %d</rdf>\n  </metadata>\n' "$i"
    printf '  <defs>\n    <linearGradient id="g%d" x1="0" y1="0" x2="1" y2="1">\n' "$i"
    printf '      <stop offset="0" stop-color="hsl(%d, 70%%, 55%%)"/>\n      <stop offset="1" stop-color="hsl(%d, 70%%, 35%%)"/>\n' "$hue" "$hue"
    printf '    </linearGradient>\n  </defs>\n'
    printf '  <rect x="8.000000" y="8.000000" width="112.000000" height="112.000000" rx="24.000000" fill="url(#g%d)"/>\n' "$i"
    for j in $(seq 1 $((4 + i % 5))); do
      printf '  <path d="M %d.123456 %d.654321 L %d.500000 %d.250000 C %d.1 %d.2 %d.3 %d.4 %d.000000 %d.000000 Z" fill="#ffffff" fill-opacity="0.%d"/>\n' \
        $((20 + j * 7)) $((30 + i)) $((60 + j * 3)) $((90 - j)) $((40 + j)) $((20 + i)) $((80 - j)) $((70 + i)) $((100 - j)) $((40 + j * 5)) $((3 + j))
    done
    printf '</svg>\n'
  } >"svg/icon_$i.svg"
done
