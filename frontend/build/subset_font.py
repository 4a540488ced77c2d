#!/usr/bin/python3
"""Cuts one font file down to the characters the program shows.

Usage: subset_font.py OUT.woff2 CHARS.txt CHUNK.woff2...
The chunks are one weight of a font split by Unicode ranges; the glyphs of the wanted characters
are taken from each and merged into one WOFF2 file.
"""
import io
import sys

from fontTools import merge, subset
from fontTools.ttLib import TTFont


def main(out, chars_path, chunks):
    wanted = {ord(c) for c in open(chars_path, encoding="utf-8").read() if not c.isspace()}
    wanted |= set(range(0x20, 0x7F))
    parts = []
    for path in chunks:
        font = TTFont(path)
        have = set(font.getBestCmap()) & wanted
        if not have:
            continue
        options = subset.Options()
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        sub = subset.Subsetter(options)
        sub.populate(unicodes=have)
        sub.subset(font)
        buf = io.BytesIO()
        font.flavor = None
        font.save(buf)
        buf.seek(0)
        parts.append(buf)
    if not parts:
        sys.exit("subset_font: no chunk holds any wanted character")
    merged = merge.Merger().merge(parts) if len(parts) > 1 else TTFont(parts[0])
    merged.flavor = "woff2"
    merged.save(out)
    missing = wanted - set(merged.getBestCmap())
    if missing:
        sys.exit("subset_font: the font lacks " + "".join(sorted(chr(c) for c in missing)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
