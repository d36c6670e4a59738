"""Seed inputs for the decoder fuzz targets (standard library only)."""
import os
import random
import sys
import zlib

work = sys.argv[1]
rng = random.Random(1)
text = b"BT /F1 12 Tf 72 700 Td (Hello World) Tj ET q 2 0 0 3 100 200 cm /Im1 Do Q " * 8


def put(folder, name, data):
    with open(os.path.join(work, folder, name), "wb") as f:
        f.write(data)


def lzw_encode(data):
    """9-12 bit codes, MSB first, early change, clear when the table fills."""
    table = {bytes([i]): i for i in range(256)}
    nxt, width, bits, nbits, out = 258, 9, 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits = (bits << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((bits >> nbits) & 0xFF)

    emit(256)
    w = b""
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = nxt
        nxt += 1
        if nxt + 1 > (1 << width) and width < 12:
            width += 1
        if nxt >= 4095:
            emit(256)
            table = {bytes([i]): i for i in range(256)}
            nxt, width = 258, 9
        w = bytes([c])
    if w:
        emit(table[w])
    emit(257)
    if nbits:
        out.append((bits << (8 - nbits)) & 0xFF)
    return bytes(out)


for level in (0, 1, 6, 9):
    put("inflate", "text%d" % level, b"\x40" + zlib.compress(text, level))
noise = bytes(rng.getrandbits(8) for _ in range(2000))
put("inflate", "noise", b"\xff" + zlib.compress(noise, 6))
put("lzw", "text", b"\x40" + lzw_encode(text))
put("lzw", "noise", b"\xff" + lzw_encode(noise))
put("content", "text", text)
put("content", "tj", b"BT /F2 9 Tf [(A) -20 (B) -300 <414243>] TJ (x) ' 1 2 (y) \" ET BI /W 1 ID \x00\x01 EI")
for name, filt, data in (
    ("flate", b"/FlateDecode", zlib.compress(text)),
    ("hexflate", b"[/ASCIIHexDecode /FlateDecode]", zlib.compress(text).hex().encode() + b">"),
    ("a85", b"/ASCII85Decode", b"87cURD]j7BEbo7~>"),
    ("lzw", b"/LZWDecode", lzw_encode(text)),
):
    put("stream", name, b"<< /Filter " + filt + b" >>\nstream\n" + data)
