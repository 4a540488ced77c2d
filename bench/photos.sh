#!/usr/bin/env bash
# Builds a set of real photos for the window benchmark from camera photos that Debian installs
# with plasma-workspace-wallpapers (/usr/share/wallpapers, 2560x1600, taken with an Olympus
# E-M1, Canon EOS 70D, Sony NEX-3N and Nokia N9). No photo above 4 MP ships there, so the larger
# sizes are real photos side by side (a grid of them, cut to a camera's frame) and the smaller
# ones are real photos scaled down; each is saved as a camera saves: quality 92, 4:2:0. Never
# generated noise: what a decoder and an encoder cost depends on real content.
#   bench/photos.sh DIR [COUNT]
# DIR/distinct gets the 11 different photos (0.02 to 24 MP); DIR/photos-COUNT gets COUNT (default
# 100) copies of them under new names, in turn. Needs ImageMagick's convert.
set -euo pipefail
dir=$1
count=${2:-100}
walls=/usr/share/wallpapers
names=(FallenLeaf ColorfulCups Kite OneStandsOut Path ColdRipple DarkestHour BytheWater Grey)
for n in "${names[@]}"; do
  [[ -f $walls/$n/contents/images/2560x1600.jpg ]] || {
    echo "photos: $walls/$n is missing; apt-get install plasma-workspace-wallpapers" >&2
    exit 1
  }
done
photo() { echo "$walls/$1/contents/images/2560x1600.jpg"; }
camera=(-strip -sampling-factor 2x2,1x1,1x1 -quality 92)

mkdir -p "$dir/distinct" "$dir/photos-$count"
cd "$dir/distinct"
if [[ ! -f done ]]; then
  # Real camera files as they ship (quality 75 to 90, 4.1 MP).
  cp "$(photo FallenLeaf)" p04_canon.jpg
  cp "$(photo ColorfulCups)" p04_sony.jpg
  cp "$(photo Kite)" p04_olympus.jpg
  cp "$(photo BytheWater)" p04_nokia.jpg
  # Scaled down: a web picture, a thumbnail, an icon-sized shot.
  convert "$(photo Path)" -resize 1920x1200 "${camera[@]}" p02_path.jpg
  convert "$(photo ColdRipple)" -resize 900x563 "${camera[@]}" p005_ripple.jpg
  convert "$(photo DarkestHour)" -resize 180x113 "${camera[@]}" p0002_dusk.jpg
  # Side by side, cut to a camera's frame: 2x2 for 8 and 12 MP, 3x3 for 16 and 24 MP.
  convert \( "$(photo FallenLeaf)" "$(photo Kite)" +append \) \
    \( "$(photo OneStandsOut)" "$(photo ColorfulCups)" +append \) -append grid2.png
  convert \( "$(photo Path)" "$(photo ColdRipple)" "$(photo BytheWater)" +append \) \
    \( "$(photo DarkestHour)" "$(photo Grey)" "$(photo FallenLeaf)" +append \) \
    \( "$(photo Kite)" "$(photo ColorfulCups)" "$(photo OneStandsOut)" +append \) -append grid3.png
  convert grid2.png -gravity center -crop 3264x2448+0+0 +repage "${camera[@]}" p08_grid.jpg
  convert grid2.png -gravity center -crop 4000x3000+0+0 +repage "${camera[@]}" p12_grid.jpg
  convert grid3.png -gravity center -crop 4928x3264+0+0 +repage "${camera[@]}" p16_grid.jpg
  convert grid3.png -gravity center -crop 6000x4000+0+0 +repage "${camera[@]}" p24_grid.jpg
  rm grid2.png grid3.png
  touch done
fi
cd "$dir/photos-$count"
rm -f ./*.jpg
mapfile -t distinct < <(ls ../distinct/*.jpg)
for ((i = 0; i < count; i++)); do
  cp "${distinct[i % ${#distinct[@]}]}" "$(printf 'IMG_%04d.jpg' "$i")"
done
echo "photos: $count files, $(du -sb . | cut -f1) bytes, from $(ls ../distinct/*.jpg | wc -l) distinct" >&2
