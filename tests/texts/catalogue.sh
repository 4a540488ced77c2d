#!/usr/bin/env bash
# Every text the program shows from C++ is marked for translation and has its English in
# po/en.po: fails on a marked text without English, on an entry no source has any more, and on a
# Chinese string literal in src/ outside _() / N_() (comments do not count). Texts meant to stay
# Chinese in both languages are listed in po/not-translated.pot.
# Usage: catalogue.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
cd "${1:?source folder}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
failed=0

xgettext --keyword= --keyword=_ --keyword=N_ --from-code=UTF-8 --language=C++ --no-wrap \
  -o "$work/marked.pot" "${sources[@]}"
msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$work/merged.po" po/en.po "$work/marked.pot"

msgattrib --untranslated --no-obsolete --no-wrap "$work/merged.po" -o "$work/untranslated.po"
if grep -q '^#:' "$work/untranslated.po" 2>/dev/null; then
  echo "Texts without English in po/en.po:" >&2
  grep -A3 '^#:' "$work/untranslated.po" >&2
  failed=1
fi
msgattrib --only-obsolete --no-wrap "$work/merged.po" -o "$work/obsolete.po"
if grep -q '^#~ msgid' "$work/obsolete.po" 2>/dev/null; then
  echo "Entries in po/en.po that no source uses:" >&2
  grep '^#~ msgid' "$work/obsolete.po" >&2
  failed=1
fi

# Where each Chinese literal is, one "file:line<TAB>text" per place, for the marked literals and
# for every literal.
places() {
  awk '
    /^#: / { for (i = 2; i <= NF; i++) refs = refs " " $i; next }
    /^msgid / { text = substr($0, 8); reading = 1; next }
    /^"/ && reading { text = text $0; next }
    /^msgstr/ {
      n = split(refs, list, " ")
      for (i = 1; i <= n; i++) if (list[i] != "") print list[i] "\t" text
      refs = ""; reading = 0
    }' "$1" | grep -P '\t.*[\x{3000}-\x{303f}\x{4e00}-\x{9fff}\x{ff00}-\x{ffef}]' | LC_ALL=C sort -u || true
}
xgettext --extract-all --exclude-file=po/not-translated.pot --from-code=UTF-8 --language=C++ \
  --no-wrap -o "$work/all.pot" "${sources[@]}" 2>/dev/null
places "$work/marked.pot" >"$work/marked.txt"
places "$work/all.pot" >"$work/all.txt"
LC_ALL=C comm -23 "$work/all.txt" "$work/marked.txt" >"$work/unmarked.txt"
if [[ -s "$work/unmarked.txt" ]]; then
  echo "Chinese string literals outside _() / N_():" >&2
  cat "$work/unmarked.txt" >&2
  failed=1
fi

exit "$failed"
