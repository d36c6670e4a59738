#!/usr/bin/python3
"""Writes the input pair of the text benchmark.

a.pdf is a 1,000-page text document in Helvetica, every page's content one
Flate-compressed stream of about 45 lines of ten words; b.pdf is the same
file with one word of page 500 replaced.  The words come from a seeded
generator, so every run writes the same bytes.

Usage: make_inputs.py OUTPUT_DIR [PAGES]
"""
import os
import random
import sys
import zlib

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
         "mike november oscar papa quebec romeo sierra tango uniform victor whiskey "
         "xray yankee zulu the of and to in is that for on with as by at from").split()
LINES_PER_PAGE = 45
WORDS_PER_LINE = 10
CHANGED_PAGE = 500  # 1-based
REPLACEMENT = "CHANGED"


def page_lines(rng):
    return [[rng.choice(WORDS) for _ in range(WORDS_PER_LINE)] for _ in range(LINES_PER_PAGE)]


def content(lines):
    out = ["BT", "/F1 11 Tf", "14 TL", "72 740 Td"]
    for line in lines:
        out.append("(%s) Tj T*" % " ".join(line))
    out.append("ET")
    return "\n".join(out).encode("ascii")


def pdf(pages):
    """A classic PDF: catalog 1, page tree 2, font 3, then page and content per page."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    kids = []
    for i, lines in enumerate(pages):
        page_num, content_num = 4 + 2 * i, 5 + 2 * i
        kids.append(b"%d 0 R" % page_num)
        objects[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content_num)
        data = zlib.compress(content(lines), 6)
        objects[content_num] = (b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) +
                                data + b"\nendstream")
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(pages)

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    out_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 1000
    rng = random.Random(20261222)
    pages = [page_lines(rng) for _ in range(count)]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "a.pdf"), "wb") as f:
        f.write(pdf(pages))
    changed = min(CHANGED_PAGE, count) - 1
    pages[changed][WORDS_PER_LINE // 2][3] = REPLACEMENT
    with open(os.path.join(out_dir, "b.pdf"), "wb") as f:
        f.write(pdf(pages))


if __name__ == "__main__":
    main()
