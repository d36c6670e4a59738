#!/usr/bin/python3
"""Writes the form inputs of the benchmark.

fields-1000.pdf is a form of 1,000 text fields, 50 on each of its 20 Letter
pages (two columns of 25, each field beside a label in the page's
content), every field a merged field and widget with its value in /V and
an appearance stream that shows it; fields-10000.pdf is the same with
10,000 fields on 200 pages.  fields-1000-value.pdf and
fields-10000-value.pdf are the same files with the value of one field near
the middle (and its appearance) changed.  The values come from a seeded
generator, so every run writes the same bytes.

Usage: make_fields.py OUTPUT_DIR
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from pdf_writer import classic_pdf  # noqa: E402

PER_PAGE = 50
ROWS = PER_PAGE // 2
FIELD_W, FIELD_H = 170, 18
SIZES = (1000, 10000)
REPLACEMENT = "Changed value"
SYLLABLES = "ka ri to me su na lo vi de pa tu ro mi sa ne ko la ve di po".split()


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def values(count):
    rng = random.Random(count)

    def word():
        return "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4))).capitalize()

    return ["%s %s" % (word(), word()) for _ in range(count)]


def place(k):
    """The field's rectangle on its page: column k // ROWS, row k % ROWS."""
    column, row = divmod(k, ROWS)
    x = 150 + column * 260
    y = 730 - row * 27
    return x, y


def document(count, vals):
    # 1 catalog, 2 pages, 3 form, 4 font; then per page its page and
    # content objects; then per field its field and its appearance.
    pages = (count + PER_PAGE - 1) // PER_PAGE
    first_page = 5
    first_field = first_page + 2 * pages
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    kids = []
    fields = []
    for p in range(pages):
        page_num = first_page + 2 * p
        kids.append(b"%d 0 R" % page_num)
        lines = [b"BT /F1 9 Tf"]
        annots = []
        for k in range(PER_PAGE):
            n = p * PER_PAGE + k
            if n >= count:
                break
            x, y = place(k)
            lines.append(b"1 0 0 1 %d %d Tm (Field %d) Tj" % (x - 70, y + 5, n + 1))
            field_num = first_field + 2 * n
            annots.append(b"%d 0 R" % field_num)
            fields.append(b"%d 0 R" % field_num)
            value = vals[n].encode("latin-1")
            appearance = (b"/Tx BMC q 0.9 0.93 1 rg 0 0 %d %d re f BT /F1 10 Tf 0 g 2 5 Td (%s) Tj ET Q EMC"
                          % (FIELD_W, FIELD_H, value))
            objects[field_num] = (
                b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f%05d) /V (%s) /DA (/Helv 10 Tf 0 g) /F 4 "
                b"/Rect [%d %d %d %d] /P %d 0 R /AP << /N %d 0 R >> >>"
                % (n + 1, value, x, y, x + FIELD_W, y + FIELD_H, page_num, field_num + 1))
            objects[field_num + 1] = stream(
                b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R >> >>"
                % (FIELD_W, FIELD_H), appearance)
        lines.append(b"ET")
        objects[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 4 0 R >> >> /Contents %d 0 R /Annots [%s] >>"
                             % (page_num + 1, b" ".join(annots)))
        objects[page_num + 1] = stream(b"", b"\n".join(lines))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), pages)
    objects[3] = b"<< /Fields [%s] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >>" % b" ".join(fields)
    return classic_pdf(objects)[0]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for count in SIZES:
        vals = values(count)
        with open(os.path.join(out_dir, "fields-%d.pdf" % count), "wb") as f:
            f.write(document(count, vals))
        vals[count // 2] = REPLACEMENT
        with open(os.path.join(out_dir, "fields-%d-value.pdf" % count), "wb") as f:
            f.write(document(count, vals))


if __name__ == "__main__":
    main()
