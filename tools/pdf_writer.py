"""The one writer of hand-made PDF files for the fixture, benchmark and seed
scripts: objects in number order, a classic cross-reference table (numbers
without an object listed free) and the trailer."""


def classic_pdf(objects, version=b"1.7", trailer=b"/Root 1 0 R", free_generation=65535):
    """The file of `objects` ({number: body} or (number, body) pairs) and
    the offset of each object.  `trailer` is what the trailer holds after
    /Size; numbers without an object get entries of `free_generation`."""
    items = sorted(objects.items()) if isinstance(objects, dict) else list(objects)
    out = bytearray(b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num, body in items:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    xref = len(out)
    size = max(offsets) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num] if num in offsets else b"0000000000 %05d f \n" % free_generation
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, xref)
    return bytes(out), offsets
