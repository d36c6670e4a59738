"""Seed corpora of the fuzz targets (standard library only).

Usage: make_seeds.py WORK SOURCE_DIR

Fills WORK/pdf with every PDF fixture and kept regression input, the
decoder corpora WORK/{inflate,lzw,stream,content} with the streams of
those fixtures (their Flate data, LZW data and decoded page content) and a
few generated inputs, and WORK/glyph with glyph names.  The decoder targets
read their first byte as the output-area selector, so those seeds start
with 0xff (the largest area).
"""
import hashlib
import os
import random
import re
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from lzw_encode import lzw_encode  # noqa: E402

work, source = sys.argv[1], sys.argv[2]
rng = random.Random(1)
text = b"BT /F1 12 Tf 72 700 Td (Hello World) Tj ET q 2 0 0 3 100 200 cm /Im1 Do Q " * 8
MAX_SEED = 65536


def put(folder, data, name=None):
    if not data or len(data) > MAX_SEED:
        return
    os.makedirs(os.path.join(work, folder), exist_ok=True)
    name = name or hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(work, folder, name), "wb") as f:
        f.write(data)


def fixture_files():
    found = []
    for top in ("tests/fixtures", "examples", "fuzz", "tests/regressions"):
        for root, _, files in os.walk(os.path.join(source, top)):
            found += [os.path.join(root, f) for f in files if f.endswith(".pdf")]
    return sorted(found)


STREAM = re.compile(rb"(\d+)\s+\d+\s+obj\s*(<<.*?)stream\r?\n", re.S)
LENGTH = re.compile(rb"/Length\s+(\d+)(?!\s+\d+\s+R)")


def streams(pdf):
    """(dictionary, raw data) of every stream with a direct /Length."""
    for m in STREAM.finditer(pdf):
        d = m.group(2)
        n = LENGTH.search(d)
        if not n:
            continue
        start = m.end()
        yield d, pdf[start:start + int(n.group(1))]


def seed_from_fixtures():
    count = 0
    for path in fixture_files():
        with open(path, "rb") as f:
            pdf = f.read()
        put("pdf", pdf, os.path.relpath(path, source).replace("/", "_"))
        for d, data in streams(pdf):
            put("stream", d + b"stream\n" + data)
            decoded = None
            if b"/FlateDecode" in d:
                put("inflate", b"\xff" + data)
                try:
                    decoded = zlib.decompress(data)
                except zlib.error:
                    pass
            elif b"/LZWDecode" in d:
                put("lzw", b"\xff" + data)
            elif b"/Filter" not in d:
                decoded = data
            # Page content: what reads like text or drawing operators.
            if decoded and re.search(rb"\b(BT|Tj|TJ|re|Do|cm)\b", decoded) and b"/Subtype" not in d:
                put("content", decoded)
            count += 1
    for name in ("content.lzw", "noise.lzw", "zeros.lzw"):
        p = os.path.join(source, "tests", "fixtures", "decode", name)
        if os.path.exists(p):
            with open(p, "rb") as f:
                put("lzw", b"\xff" + f.read())
    return count


def seed_generated():
    for level in (0, 1, 6, 9):
        put("inflate", b"\x40" + zlib.compress(text, level), "text%d" % level)
    noise = bytes(rng.getrandbits(8) for _ in range(2000))
    put("inflate", b"\xff" + zlib.compress(noise, 6), "noise")
    put("lzw", b"\x40" + lzw_encode(text), "text")
    put("lzw", b"\xff" + lzw_encode(noise), "noise")
    put("content", text, "text")
    put("content", b"BT /F2 9 Tf [(A) -20 (B) -300 <414243>] TJ (x) ' 1 2 (y) \" ET BI /W 1 ID \x00\x01 EI", "tj")
    # Numbers that overflow: a 400-digit operand, and inf * 0 in a matrix.
    put("content", b"BT /F1 " + b"9" * 400 + b" Tf 1e308 0 0 1e308 0 0 Tm (x) Tj 0 0 0 0 0 0 cm ET", "huge")
    for name, filt, data in (
        ("flate", b"/FlateDecode", zlib.compress(text)),
        ("hexflate", b"[/ASCIIHexDecode /FlateDecode]", zlib.compress(text).hex().encode() + b">"),
        ("a85", b"/ASCII85Decode", b"87cURD]j7BEbo7~>"),
        ("lzw", b"/LZWDecode", lzw_encode(text)),
    ):
        put("stream", b"<< /Filter " + filt + b" >>\nstream\n" + data, name)
    # Glyph names of each kind the rules tell apart; the last ones start
    # with (base, accent) pairs as two little-endian 32-bit values.
    for name in (b"A", b"eacute", b"afii10017", b"a191", b"uni00E9", b"uni00660069", b"uniD800", b"u1F600",
                 b"u10FFFF", b"f_f_i", b"f_f_i.liga", b"a.sc", b".notdef", b"g123", b"rehyehaleflamarabic"):
        put("glyph", name)
    put("glyph", b"e\0\0\0\xb4\0\0\0", "e-acute")
    put("glyph", b"\x31\x01\0\0\x08\x03\0\0", "dotless-i-dieresis")
    put("glyph", b"\x01\xfb\0\0\xdc\x02\0\0", "fi-tilde")


streams_seen = seed_from_fixtures()
seed_generated()
for folder in ("pdf", "inflate", "lzw", "stream", "content", "glyph"):
    n = len(os.listdir(os.path.join(work, folder)))
    print("seeds: %-8s %4d files" % (folder, n))
