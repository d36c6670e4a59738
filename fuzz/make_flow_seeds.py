"""Seed files that lead fuzz_compare, which compares each input with
fuzz/fixed.pdf, into the full reading's flow match: edits of fixed.pdf's two
pages ("Hello World" over a picture on page 1, "Second page" on page 2,
turned) that the flow reports as other changes than text added or removed.

    flow-swapped.pdf   the two pages in the other order (a moved page)
    flow-styles.pdf    "Hello" bold, "World" red and at 14 pt
    flow-render.pdf    the words stroked (render mode 1) in grey, and made
                       invisible (mode 3) on page 2
    flow-moved.pdf     "Hello World" moved to page 2 after "Second page",
                       five words of its own on page 1 (a moved line)
    flow-reflow.pdf    a sentence before "Hello", which pushes "World" and
                       page 2's words to the next page, and a third page
    flow-hyphen.pdf    "Hel-" at a line's end and "lo World" on the next

Usage: make_flow_seeds.py   (rewrites fuzz/seeds/flow-*.pdf)
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from pdf_writer import classic_pdf  # noqa: E402

FUZZ = os.path.dirname(os.path.abspath(__file__))
HERE = os.path.join(FUZZ, "seeds")
PICTURE = b"q 100 0 0 50 72 600 cm /Im1 Do Q"


def fixed_image():
    """fixed.pdf's picture, its dictionary and data as they stand there, so
    that page 1's drawing equals the fixed file's."""
    with open(os.path.join(FUZZ, "fixed.pdf"), "rb") as f:
        data = f.read()
    m = re.search(rb"6 0 obj\n(.*?)\nendobj", data, re.S)
    return m.group(1)


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(pages):
    """pages: (content, turned, with the picture) each; fonts F1 Helvetica,
    F2 Helvetica-Bold, the picture Im1."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        6: fixed_image(),
    }
    kids = []
    for i, (content, turned, picture) in enumerate(pages):
        page, body = 10 + 2 * i, 11 + 2 * i
        kids.append(b"%d 0 R" % page)
        objects[page] = (b"<< /Type /Page /Parent 2 0 R%s /Resources << /Font << /F1 4 0 R /F2 5 0 R >>%s >> "
                         b"/Contents %d 0 R >>" % (b" /Rotate 90" if turned else b"",
                                                   b" /XObject << /Im1 6 0 R >>" if picture else b"", body))
        objects[body] = stream(content + (b" " + PICTURE if picture else b""))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (b" ".join(kids), len(kids))
    return classic_pdf(objects, version=b"1.4")[0]


HELLO = b"BT /F1 12 Tf 72 700 Td (Hello World) Tj ET"
SECOND = b"BT /F1 10 Tf 72 700 Td [(Second) -300 (page)] TJ ET"

SEEDS = {
    "flow-swapped.pdf": [(SECOND, True, False), (HELLO, False, True)],
    "flow-styles.pdf": [(b"BT /F2 12 Tf 72 700 Td (Hello ) Tj 0.816 0 0 rg /F1 14 Tf (World) Tj ET", False, True),
                        (SECOND, True, False)],
    "flow-render.pdf": [(b"BT 0.5 G 1 Tr /F1 12 Tf 72 700 Td (Hello World) Tj ET", False, True),
                        (b"BT 3 Tr /F1 10 Tf 72 700 Td [(Second) -300 (page)] TJ ET", True, False)],
    "flow-moved.pdf": [(b"BT /F1 12 Tf 72 700 Td (Five words of its own) Tj ET", False, True),
                       (SECOND + b" BT /F1 12 Tf 72 680 Td (Hello World) Tj ET", True, False)],
    "flow-reflow.pdf": [(b"BT /F1 12 Tf 72 700 Td (A sentence comes first, then) Tj 0 -14 Td (Hello) Tj ET",
                         False, True),
                        (b"BT /F1 10 Tf 72 700 Td (World) Tj 0 -12 Td [(Second) -300 (page)] TJ ET", True, False),
                        (b"BT /F1 10 Tf 72 700 Td (and a last line) Tj ET", False, False)],
    "flow-hyphen.pdf": [(b"BT /F1 12 Tf 72 700 Td (Hel-) Tj 0 -14 Td (lo World) Tj ET", False, True),
                        (SECOND, True, False)],
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, pages in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(document(pages))


if __name__ == "__main__":
    main()
