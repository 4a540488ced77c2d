#!/usr/bin/env bash
# The portable build from a finished build tree: an archive to unpack anywhere (the program file,
# its mqdz-cli link, desktop entry, icons and an install note) and the update package that the
# vendor's service offers to such copies (a ZIP holding the program file "mqdz" alone).
#
#   MQDZ_UPDATE_SIGNING_KEY=KEY.pem packaging/make_portable.sh [BUILD_DIR [OUT_DIR]]
#                                       (defaults build/ and BUILD_DIR/dist)
#   cmake --build build --target portable   (the same, with -DMQDZ_UPDATE_SIGNING_KEY=KEY.pem)
#
# KEY.pem is the vendor's Ed25519 private key (openssl genpkey -algorithm ed25519). The program
# must have been built with it (-DMQDZ_UPDATE_SIGNING_KEY, which bakes in its public half):
# a portable copy that trusts no key, or another key, would take no update, so such a build is
# refused. The same key signs the release when it is published (mqdz-service publish --key).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${MQDZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$PWD/$build"
out="${2:-$build/dist}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

program="$build/src/host/mqdz"
[[ -x "$program" ]] || { echo "portable: $program is missing; build first" >&2; exit 1; }
key="${MQDZ_UPDATE_SIGNING_KEY:-}"
[[ -n "$key" ]] || { echo "portable: no signing key; set MQDZ_UPDATE_SIGNING_KEY to the Ed25519 private key (PEM) the program was built with" >&2; exit 1; }
[[ -r "$key" ]] || { echo "portable: cannot read the signing key $key" >&2; exit 1; }
# The raw public key: the base64 SubjectPublicKeyInfo less its fixed 16-character header.
spki="$(openssl pkey -in "$key" -pubout 2>/dev/null | grep -v -- '-----' | tr -d '\n')" || true
[[ "$spki" == MCowBQYDK2VwAyEA* && ${#spki} -eq 60 ]] || { echo "portable: $key is no Ed25519 private key" >&2; exit 1; }
public="${spki:16}"
grep -aqF -- "$public" "$program" || { echo "portable: $program was not built to trust $key; configure with -DMQDZ_UPDATE_SIGNING_KEY=$key" >&2; exit 1; }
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
