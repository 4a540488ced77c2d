#!/usr/bin/env bash
# Builds the Debian package from a finished build with CPack, checks its control data and
# layout, unpacks it into a scratch root and runs what it installed from there: mqdz-cli on
# images (engines are the installed program file itself) and the window program under Xvfb.
#
#   tests/package/run.sh [BUILD_DIR]     (default $MQDZ_BUILD_DIR, else build/)
#
# Needs dpkg-dev (dpkg-shlibdeps), desktop-file-utils, appstream, xvfb, xdotool, binutils.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_root="$(cd "$here/../.." && pwd)"

if [[ ${1:-} == --inside-display ]]; then
  shift
  exec "$here/start_installed.sh" "$@"
fi

build="${1:-${MQDZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$source_root/$build"
cpack="${CPACK:-cpack}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

[[ -f "$build/CPackConfig.cmake" ]] || { echo "package: $build has no CPackConfig.cmake; configure first" >&2; exit 1; }
[[ -x "$build/src/host/mqdz" ]] || { echo "package: $build/src/host/mqdz is missing; build first" >&2; exit 1; }

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value MQDZ_VERSION)"
appstream_id="$(cache_value MQDZ_APPSTREAM_ID)"
[[ -n "$version" && -n "$appstream_id" ]] || { echo "package: MQDZ_VERSION or MQDZ_APPSTREAM_ID missing from the cache" >&2; exit 1; }
arch="$(dpkg --print-architecture)"

work="$(mktemp -d "${TMPDIR:-/tmp}/mqdz-package.XXXXXX")"
# A straggling process of the window program may still write its cache for a moment.
cleanup() { rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work"; } || true; }
trap cleanup EXIT

step "cpack"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "package: cpack failed" >&2; exit 1; }
deb="$work/out/mqdz_${version}_${arch}.deb"
[[ -f "$deb" ]] || { ls -l "$work/out" >&2; echo "package: $deb was not made" >&2; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "control data"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == mqdz ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', the stamp is $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
depends="$(field Depends)"
declare -A declared=()
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  # "libfoo1 (>= 1.2)" or "a | b": every alternative counts as declared.
  IFS='|' read -ra alternatives <<<"$entry"
  for alternative in "${alternatives[@]}"; do
    name="$(sed -E 's/^ *([^ (]+).*/\1/' <<<"$alternative")"
    declared["$name"]=1
  done
done
for required in gifsicle libavif15 libwebp7 shared-mime-info libwebkit2gtk-4.1-0 libgtk-3-0 libimagequant0 \
  libpng16-16 librsvg2-2 liblcms2-2 libgif7 fonts-noto-cjk; do
  [[ -n "${declared[$required]:-}" ]] || fail "Depends lacks $required: $depends"
done

step "layout"
dpkg-deb -c "$deb" >"$work/contents"
cat "$work/contents"
expected_files=(
  ./usr/bin/mqdz
  ./usr/bin/mqdz-cli
  ./usr/share/applications/mqdz.desktop
  "./usr/share/metainfo/$appstream_id.metainfo.xml"
  ./usr/share/icons/hicolor/scalable/apps/mqdz.svg
  ./usr/share/doc/mqdz/copyright
  ./usr/share/doc/mqdz/changelog.gz
  ./usr/share/lintian/overrides/mqdz
  ./usr/share/doc/mqdz/mozjpeg/LICENSE.md
  ./usr/share/doc/mqdz/mozjpeg/README.ijg
)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected_files+=("./usr/share/icons/hicolor/${size}x${size}/apps/mqdz.png")
done
# Every entry that is not a folder, with its mode and owner.
awk '$1 !~ /^d/ {print $1, $2, $6}' "$work/contents" | sort -k3 >"$work/files"
diff <(printf '%s\n' "${expected_files[@]}" | sort) <(awk '{print $3}' "$work/files") >"$work/diff" ||
  { cat "$work/diff" >&2; fail "the package's files differ from the expected layout (< expected, > packaged)"; }
while read -r mode owner path; do
  [[ "$owner" == root/root ]] || fail "$path is owned by $owner"
  case "$path" in
    # The command line is the program file under another name, never a copy that could age.
    ./usr/bin/mqdz-cli) want=lrwxrwxrwx ;;
    ./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [[ "$mode" == "$want" ]] || fail "$path has mode $mode, expected $want"
done <"$work/files"

# What follows runs the installed files from their places; without them it cannot.
((failures == 0)) || { echo "package: the layout is wrong; $failures check(s) failed" >&2; exit 1; }

step "unpack into a scratch root"
root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
[[ "$(readlink "$bin/mqdz-cli")" == mqdz ]] || fail "bin/mqdz-cli links to '$(readlink "$bin/mqdz-cli")', not mqdz"

step "binaries"
# A package is declared by its name or by a name it provides (libspdlog1.10 provides the
# libspdlog1.10-fmt9 that dpkg-shlibdeps names).
declares() {
  [[ -n "${declared[$1]:-}" ]] && return 0
  local provided
  for provided in $(dpkg-query -W -f='${Provides}' "$1" 2>/dev/null | tr ',' '\n' | sed -E 's/^ *([^ (]+).*/\1/'); do
    [[ -n "${declared[$provided]:-}" ]] && return 0
  done
  return 1
}
for elf in "$bin/mqdz"; do
  # mozjpeg is static in the program, which is also the engine; it may not hand any jpeg_* to
  # the libraries loaded beside the window (GTK, WebKit, gdk-pixbuf use the system's libjpeg).
  exported="$(nm -D --defined-only "$elf" | awk '$3 ~ /^jpeg_/ {print $3}' | head -3)"
  [[ -z "$exported" ]] || fail "$(basename "$elf") exports $exported"
  if readelf -d "$elf" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "$(basename "$elf") carries a run path: $(readelf -d "$elf" | grep -E 'RPATH|RUNPATH')"
  fi
  if readelf -S "$elf" | grep -q '\.debug_info'; then fail "$(basename "$elf") is not stripped"; fi
  # Every library the program links must come from a declared package.
  ldd "$elf" >"$work/ldd" || fail "ldd $(basename "$elf") failed"
  while read -r needed; do
    path="$(awk -v n="$needed" '$1 == n && $2 == "=>" {print $3}' "$work/ldd")"
    [[ -n "$path" && "$path" != "not" ]] || { fail "$(basename "$elf") needs $needed, which is not found"; continue; }
    owner=""
    for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
      owner="$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1)" && [[ -n "$owner" ]] && break
    done
    if [[ -z "$owner" ]]; then
      fail "$(basename "$elf") needs $needed ($path), which no Debian package holds"
    elif ! declares "$owner"; then
      fail "$(basename "$elf") needs $needed from $owner, which Depends lacks"
    fi
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

step "changelog"
changelog_head="$(gzip -dc "$root/usr/share/doc/mqdz/changelog.gz" | head -1)"
echo "$changelog_head"
[[ "$changelog_head" == "mqdz ($version) "* ]] || fail "the changelog starts with '$changelog_head'"

step "desktop entry"
desktop="$root/usr/share/applications/mqdz.desktop"
desktop-file-validate "$desktop" >"$work/validate" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate")"
cat "$work/validate"
grep -Eq '(error|warning|hint):' "$work/validate" && fail "desktop-file-validate reports problems"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(entry Name)" == "Muhe Image Compressor" ]] || fail "Name is '$(entry Name)'"
[[ "$(entry 'Name\[zh_CN\]')" == 沐禾图片压缩 ]] || fail "Name[zh_CN] is '$(entry 'Name\[zh_CN\]')'"
[[ "$(entry 'Comment\[zh_CN\]')" == "压缩 JPEG、PNG、GIF 和 SVG 图片" ]] || fail "Comment[zh_CN] is '$(entry 'Comment\[zh_CN\]')'"
[[ "$(entry X-Mqdz-Version)" == "$version" ]] || fail "X-Mqdz-Version is '$(entry X-Mqdz-Version)'"
[[ "$(entry Icon)" == mqdz ]] || fail "Icon is '$(entry Icon)'"
# The menu starts the program by name, which must be the installed program in bin.
[[ "$(entry Exec | cut -d' ' -f1)" == mqdz && -x "$bin/mqdz" ]] || fail "Exec '$(entry Exec)' does not name bin/mqdz"
categories=";$(entry Categories)"
for category in Graphics 2DGraphics; do
  [[ "$categories" == *";$category;"* ]] || fail "Categories lacks $category"
done
mimetypes=";$(entry MimeType)"
for type in image/png image/jpeg image/gif image/svg+xml; do
  [[ "$mimetypes" == *";$type;"* ]] || fail "MimeType lacks $type"
  # An unknown type would make "open with" silently miss these files.
  [[ -f "/usr/share/mime/$type.xml" ]] || fail "shared-mime-info does not know $type"
done

step "metainfo"
metainfo="$root/usr/share/metainfo/$appstream_id.metainfo.xml"
command -v appstreamcli >/dev/null || { echo "package: appstreamcli is missing (package appstream)" >&2; exit 1; }
appstreamcli validate --no-net --no-color "$metainfo" || fail "appstreamcli validate failed"
# The whole tree: the metainfo's desktop entry and icon must be where it says.
appstreamcli validate-tree --no-net --no-color "$root" || fail "appstreamcli validate-tree failed"
grep -q "<id>$appstream_id</id>" "$metainfo" || fail "metainfo id is not $appstream_id"
grep -q '<name>Muhe Image Compressor</name>' "$metainfo" || fail "metainfo has no English name"
grep -q '<name xml:lang="zh-CN">沐禾图片压缩</name>' "$metainfo" || fail "metainfo has no Chinese name"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
[[ -f "$root/usr/share/applications/$launchable" ]] || fail "metainfo launches '$launchable', which the package lacks"

step "icons"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/mqdz.png"
  [[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || { fail "$png is not a PNG"; continue; }
  actual="$(png_size "$png")"
  [[ "$actual" == "${size}x${size}" ]] || fail "${size}x${size}/apps/mqdz.png is $actual"
done
svg="$root/usr/share/icons/hicolor/scalable/apps/mqdz.svg"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert --width=64 --height=64 "$svg" -o "$work/svg.png" || fail "the SVG icon does not render"
fi

# The installed programs alone: no build tree on PATH and no engine override.
run_installed() {
  env -u MQDZ_ENGINE -u MQDZ_GIFSICLE PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work" "$@"
}
mkdir -p "$work/home"

step "mqdz --version, mqdz-cli --version"
for name in mqdz mqdz-cli; do
  printed="$(run_installed "$bin/$name" --version)"
  echo "$name: $printed"
  [[ "$printed" == "$version" ]] || fail "$name --version prints '$printed', the stamp is $version"
done

step "mqdz-cli process"
fixtures="$source_root/tests/fixtures"
photo="$fixtures/compress/photo_plain_96x64.jpg"
run_installed "$bin/mqdz-cli" process "$photo" -o "$work/photo.jpg" --quality 70 ||
  fail "mqdz-cli process exited with $?"
[[ "$(head -c 3 "$work/photo.jpg" | od -An -tx1 | tr -d ' \n')" == ffd8ff ]] || fail "process wrote no JPEG"

step "mqdz-cli compress through engines of the installed program"
mkdir -p "$work/inputs" "$work/results"
# One of each kind: the GIF goes through /usr/bin/gifsicle, the SVG through the SVG lane.
cp "$photo" "$fixtures/compress/photo_with_alpha_96x64.png" "$fixtures/gif/anim_160x120_two_frames.gif" "$work/inputs/"
cat >"$work/inputs/square.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<!-- a square with room to shrink -->
<svg xmlns="http://www.w3.org/2000/svg"   width="10"   height="10">
    <rect   x="1"   y="1"   width="8"   height="8"   fill="#336699"/>
</svg>
SVG
inputs=$(find "$work/inputs" -type f | wc -l)
run_installed "$bin/mqdz-cli" compress "$work/inputs" -o "$work/results" >"$work/compress.out" 2>"$work/compress.err" ||
  fail "mqdz-cli compress exited with $?: $(cat "$work/compress.err")"
cat "$work/compress.out"
summary="$(tail -1 "$work/compress.out")"
[[ "$summary" == *"\"files\":$inputs,"* && "$summary" == *'"failures":0'* ]] ||
  fail "compress did not take all $inputs files without failures: $summary"
written=$(find "$work/results" -type f | wc -l)
[[ "$written" == "$inputs" ]] || fail "compress wrote $written of $inputs files"
step "apt resolves the package's dependencies"
if command -v apt-get >/dev/null; then
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.out" 2>&1 ||
    { cat "$work/apt.out" >&2; fail "apt-get install --simulate failed"; }
  grep -E '^(Inst|Conf) mqdz ' "$work/apt.out" || { cat "$work/apt.out" >&2; fail "apt would not install mqdz"; }
fi

step "the installed window program"
for tool in xvfb-run xdotool; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
bus=()
command -v dbus-run-session >/dev/null && bus=(dbus-run-session --)
run_installed "$(command -v xvfb-run)" --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  "${bus[@]}" "$0" --inside-display "$root" "$version" "$work/home" || fail "the installed mqdz did not come up"

if ((failures)); then
  echo "package: $failures check(s) failed" >&2
  exit 1
fi
echo "package: all checks passed"
exit 0
