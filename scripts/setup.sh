#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config nasm git ca-certificates nodejs npm
  # engine codecs
  libpng-dev zlib1g-dev libimagequant-dev libgif-dev librsvg2-dev liblcms2-dev libexif-dev
  libstb-dev gifsicle librsvg2-bin desktop-file-utils appstream libjpeg62-turbo-dev libseccomp-dev
  libwebp-dev libavif-dev
  # the English texts: msgfmt at build time, xgettext and msgmerge for their test
  gettext
  # host
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libzip-dev libssl-dev
  nlohmann-json3-dev libspdlog-dev shared-mime-info libcpp-httplib-dev libsqlite3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev pngquant hyperfine imagemagick xvfb xauth
  webkit2gtk-driver dbus-x11 dbus-daemon x11-utils openbox xdotool xclip clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; only require what is absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) == 0 ]] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for dir in frontend tests/e2e; do
  if [[ -f $dir/package-lock.json ]]; then
    if [[ ! -d $dir/node_modules ]] || [[ $dir/package-lock.json -nt $dir/node_modules ]]; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
    fi
  fi
done
