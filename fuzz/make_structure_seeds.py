"""Small seed files of the document structures the full reading follows,
kept in fuzz/seeds/ so that the whole-file targets start from each of them:
a cross-reference stream with object streams, a linearized file, an
incremental update, a hybrid file (a classic table whose trailer names a
cross-reference stream), the standard security handler at each of its
revisions, and a page painting with shadings, patterns, graphics states and
colour spaces of several families.  The encrypted files are written by qpdf; the rest here.

Usage: make_structure_seeds.py   (rewrites fuzz/seeds/*.pdf; needs qpdf)
"""
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from pdf_writer import classic_pdf  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def stream(data, extra=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def base_objects(text=b"Seed page"):
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"BT /F1 12 Tf 10 50 Td (" + text + b") Tj ET"),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }


def update(original, offsets_unused, objects, prev):
    """An update appended to original: the objects and a table of them."""
    out = bytearray(original)
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n"
    for num in sorted(objects):
        out += b"%d 1\n%010d 00000 n \n" % (num, offsets[num])
    out += b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (prev, xref)
    return bytes(out)


def hybrid():
    """Objects 1 to 4 in a classic table; object 5 listed only by the
    cross-reference stream that the trailer's /XRefStm names."""
    objects = base_objects(b"Hybrid")
    font = objects.pop(5)
    body = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    offsets[5] = len(body)
    body += b"5 0 obj\n" + font + b"\nendobj\n"
    rows = b"\x01" + offsets[5].to_bytes(4, "big") + b"\x00"
    xrefstm = len(body)
    body += b"6 0 obj\n" + stream(zlib.compress(rows), b" /Type /XRef /Size 7 /Index [5 1] /W [1 4 1] /Filter /FlateDecode") + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 7\n0000000000 65535 f \n"
    for num in range(1, 7):
        body += b"%010d 00000 n \n" % offsets[num] if num in offsets and num != 5 else b"0000000000 00000 f \n"
    body += b"trailer\n<< /Size 7 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (xrefstm, xref)
    return bytes(body)


def drawing_seed():
    """A page that paints with what the drawing's painter reads: a shading,
    a tiling pattern, graphics states with opacity, blending, a dash and a
    soft mask, and colours in /Indexed, /Separation and /ICCBased spaces."""
    content = (b"q /GS0 gs 0.2 0.4 0.8 rg 10 10 80 40 re f /CS0 cs 1 sc 100 10 40 40 re f "
               b"/CS1 cs 0.7 sc 10 60 m 90 90 l 150 60 l h B* /CS2 cs 0.1 0.5 0.9 sc 160 10 30 30 re f "
               b"/Pattern cs /P0 scn 10 100 60 30 re f [4 2] 0 d 3 w 1 J 1 j 10 140 m 190 140 l S "
               b"/GS1 gs 0 0 200 200 re W n /Sh0 sh Q")
    pattern_content = b"0 0 1 rg 0 0 4 4 re f"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
            b"/ExtGState << /GS0 << /ca 0.6 /CA 0.4 /BM /Multiply >> /GS1 << /SMask << /S /Luminosity /G 9 0 R >> >> >> "
            b"/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 [/Separation /Spot /DeviceCMYK 10 0 R] "
            b"/CS2 [/ICCBased 8 0 R] >> /Pattern << /P0 6 0 R >> /Shading << /Sh0 5 0 R >> >> >>"),
        4: stream(content),
        5: b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 200] /Function 7 0 R /Extend [true true] >>",
        6: stream(pattern_content, b" /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
                                   b"/Resources << >>"),
        7: b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 1 1] /N 1 >>",
        10: b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>",
        8: stream(b"\x00" * 16, b" /N 3 /Alternate /DeviceRGB"),
        9: stream(b"0.5 g 0 0 200 200 re f", b" /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>"),
    }
    return classic_pdf(objects, version=b"1.5")[0]


def qpdf(*args):
    subprocess.run(["qpdf", "--allow-weak-crypto"] + list(args), check=True)


def main():
    os.makedirs(HERE, exist_ok=True)
    path = lambda name: os.path.join(HERE, name)
    plain, offsets = classic_pdf(base_objects(), version=b"1.5", free_generation=0)
    with open(path("plain.pdf"), "wb") as f:
        f.write(plain)
    xref_at = plain.rindex(b"\nxref\n") + 1
    updated = update(plain, offsets, {4: stream(b"BT /F1 12 Tf 10 50 Td (Updated page) Tj ET")}, xref_at)
    with open(path("update.pdf"), "wb") as f:
        f.write(updated)
    with open(path("hybrid.pdf"), "wb") as f:
        f.write(hybrid())
    with open(path("drawing.pdf"), "wb") as f:
        f.write(drawing_seed())
    qpdf("--object-streams=generate", path("plain.pdf"), path("xref-stream.pdf"))
    qpdf("--linearize", path("plain.pdf"), path("linearized.pdf"))
    for name, args in (("r2", ["40"]), ("r3", ["128", "--use-aes=n"]), ("r4", ["128", "--use-aes=y"]),
                       ("r4-clear-metadata", ["128", "--use-aes=y", "--cleartext-metadata"]),
                       ("r5", ["256", "--force-R5"]), ("r6", ["256"])):
        qpdf("--object-streams=disable", "--encrypt", "", "owner", *args, "--", path("plain.pdf"),
             path("encrypted-%s.pdf" % name))
    qpdf("--object-streams=generate", "--encrypt", "", "owner", "256", "--", path("plain.pdf"),
         path("encrypted-r6-object-streams.pdf"))
    qpdf("--encrypt", "user", "owner", "256", "--", path("plain.pdf"), path("encrypted-user-password.pdf"))


if __name__ == "__main__":
    main()
