"""Writes the hand-made hostile inputs of this folder (standard library only).

Every file here, these and the inputs the fuzzers found, goes through the
three exported functions in tests/test_regressions.cpp.  Run from any
folder: the files are written next to this script.
"""
import os
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def pdf(objs, trailer=b"<< /Root 1 0 R >>", endobj=True, xref=True):
    out = b"%PDF-1.4\n"
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + (b"\nendobj\n" if endobj else b"\n")
    x = len(out)
    if xref:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
        for o in offs:
            out += b"%010d 00000 n \n" % o
    trailer = trailer.replace(b"SELF", b"%d" % x)
    return out + b"trailer\n" + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % x


def stream(d, data):
    return b"<< " + d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
big = b"9" * 400

files = {}

# Operands of 400 digits read as infinity, and matrices whose products are
# inf * 0: the analysis meets non-finite numbers, the report must not.
content = (b"BT /F1 " + big + b" Tf " + big + b" 0 0 " + big + b" 0 0 Tm (Huge) Tj ET "
           b"BT /F1 12 Tf 1e308 0 0 1 0 0 Tm 0 0 0 0 0 0 cm (Zero) Tj ET "
           b"q " + big + b" 0 0 " + big + b" 0 0 cm 0 0 0 0 0 0 cm /Im1 Do Q "
           b"BT /F1 12 Tf -" + big + b" " + big + b" Td (Far) Tj ET")
files["numbers-400-digits.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + big + b" -" + big + b"] "
    b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>",
    stream(b"", content),
    FONT,
    stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"\x80"),
])

# No object ends with "endobj": each object's text must stop at the next
# header, or pages take boxes, rotations and resources from later objects.
files["missing-endobj.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 90 /Resources << /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
    stream(b"", b"BT /F1 12 Tf 10 10 Td (No closing keyword) Tj ET"),
    FONT,
], endobj=False)

# A page tree that lists itself, its parent and one page twice, with a
# /Count that is negative and an unterminated /Kids in a second node.
files["kids-cycle.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [2 0 R 1 0 R 3 0 R 4 0 R 3 0 R] /Count -1 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
    b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R 3 0 R /Count 99999999999999999999 >>",
    stream(b"", b"BT /F1 12 Tf 10 10 Td (cycle) Tj ET"),
])

# /Prev pointing at its own section, a cross-reference stream whose /Prev
# points at itself and a /Root inside the loop.
files["prev-loop.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R >>",
    stream(b"/Type /XRef /Size 5 /W [1 2 1] /Prev 0 /Root 1 0 R", b"\x00" * 20),
], trailer=b"<< /Size 5 /Root 1 0 R /Prev SELF /XRefStm SELF >>")

# Object streams whose headers lie: /N far above the pairs given, /First
# past the data, offsets that go backwards, negative and huge numbers.
objstm_data = b"10 0 11 -5 12 99999999999999999999 << /Type /Page /Parent 2 0 R >> (x)"
files["objstm-bad-header.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >>",
    stream(b"/Type /ObjStm /N 50000 /First 40", objstm_data),
    stream(b"/Type /ObjStm /N 3 /First 99999999999999999999", objstm_data),
    stream(b"/Type /ObjStm /N 3 /First -4", objstm_data),
    stream(b"/Type /ObjStm /N 3 /First 38 /Filter /FlateDecode", zlib.compress(objstm_data)[:-6]),
    stream(b"/Type /ObjStm /N -2 /First 38 /Filter /FlateDecode", zlib.compress(objstm_data)),
])

# One Flate content stream listed 70 times on one page (64 are read) and
# a /Length that is a reference to the stream itself.
one = zlib.compress(b"BT /F1 12 Tf 10 10 Td (again) Tj ET ")
files["contents-repeated.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents [" + b"4 0 R " * 70 + b"6 0 R] >>",
    b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(one) + one + b"\nendstream",
    FONT,
    b"<< /Length 6 0 R >>\nstream\nBT (self) Tj ET\nendstream",
])

# A hundred object streams whose data is only a zlib header: each fails
# where its data ends, however much room it is given, so each is decoded
# once (this file once took the fuzzer over its time limit).
files["objstm-headers-only.pdf"] = pdf([
    CATALOG,
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R >>",
] + [stream(b"/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", b"x\x9c") for _ in range(100)])

for name, data in files.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
