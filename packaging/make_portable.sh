#!/usr/bin/env bash
# The portable build from a finished build tree: an archive to unpack anywhere (the program file,
# its mqdz-cli link, desktop entry, icons and an install note) and the update package that the
# vendor's service offers to such copies (a ZIP holding the program file "mqdz" alone).
#
#   packaging/make_portable.sh [BUILD_DIR [OUT_DIR]]   (defaults build/ and BUILD_DIR/dist)
#   cmake --build build --target portable              (the same)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${MQDZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$PWD/$build"
out="${2:-$build/dist}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

program="$build/src/host/mqdz"
[[ -x "$program" ]] || { echo "portable: $program is missing; build first" >&2; exit 1; }
version="$("$program" --version)"
arch="$(uname -m)"
name="mqdz-$version-linux-$arch"

work="$(mktemp -d "${TMPDIR:-/tmp}/mqdz-portable.XXXXXX")"
trap 'rm -rf "$work"' EXIT
dir="$work/$name"
mkdir -p "$dir"
strip --strip-debug -o "$dir/mqdz" "$program"
chmod 0755 "$dir/mqdz"
ln -s mqdz "$dir/mqdz-cli"
cp "$build/packaging/mqdz.desktop" "$dir/mqdz.desktop"
for size in 16 32 48 64 128 256; do
  mkdir -p "$dir/icons/hicolor/${size}x${size}/apps"
  cp "$build/packaging/icons/${size}x${size}/mqdz.png" "$dir/icons/hicolor/${size}x${size}/apps/"
done
mkdir -p "$dir/icons/hicolor/scalable/apps"
cp "$here/mqdz.svg" "$dir/icons/hicolor/scalable/apps/"
cp "$here/portable-install.txt" "$dir/安装说明.txt"

# The copied file must still be the program it was built as.
[[ "$("$dir/mqdz" --version)" == "$version" ]] || { echo "portable: the stripped program does not run" >&2; exit 1; }

(cd "$work" && tar -czf "$out/$name.tar.gz" --owner=0 --group=0 "$name")
rm -f "$out/mqdz-$version-update.zip"
(cd "$dir" && cmake -E tar cf "$out/mqdz-$version-update.zip" --format=zip mqdz)
echo "$out/$name.tar.gz"
echo "$out/mqdz-$version-update.zip"
