"""Seed corpora of the fuzz targets (standard library only).

Usage: make_seeds.py WORK SOURCE_DIR

Fills WORK/pdf with every PDF fixture and kept regression input, and the
decoder corpora WORK/{inflate,lzw,stream,content} with the streams of
those fixtures (their Flate data, LZW data and decoded page content) and a
few generated inputs.  The decoder targets read their first byte as the
output-area selector, so those seeds start with 0xff (the largest area).
WORK/value gets the object texts of the fixtures for the reader of direct
objects: what stands between "obj" and "endobj" or "stream", the decoded
contents of object streams, and a few generated texts.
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


OBJECT = re.compile(rb"\d+\s+\d+\s+obj\b(.*?)(?:endobj|stream\r?\n)", re.S)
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
        for m in OBJECT.finditer(pdf):
            put("value", m.group(1).strip())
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
            if decoded and b"/ObjStm" in d:
                put("value", decoded)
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
    for name, obj in (
        ("kinds", b"<< /Type /Font /W [1 [500 600.5] 3 5 -.25] /N null /B true /F false /R 12 0 R >>"),
        ("strings", b"[(a\\(b\\)\\n\\101\\\r\nc) (x(y)z) <48 65 6c6C 6f1> <4x1>]"),
        ("names", b"[/A#20B /#2F /A#2 / //x /" + b"x" * 200 + b"]"),
        ("refs", b"[1 0 R 0 0 R -1 0 R 1 0 2 %c\n0 R 3 4 Rx]"),
        ("numbers", b"[4. .5 -.002 1.2.3 5-3 9223372036854775808 " + b"9" * 400 + b"]"),
        ("deep", b"[" * 40 + b"<< /A " * 40 + b"1" + b">>" * 40 + b"]" * 40),
        ("broken", b"<< /A [1 2 >> /B (unterminated [ 3 endobj"),
    ):
        put("value", obj, name)
    for name, filt, data in (
        ("flate", b"/FlateDecode", zlib.compress(text)),
        ("hexflate", b"[/ASCIIHexDecode /FlateDecode]", zlib.compress(text).hex().encode() + b">"),
        ("a85", b"/ASCII85Decode", b"87cURD]j7BEbo7~>"),
        ("lzw", b"/LZWDecode", lzw_encode(text)),
    ):
        put("stream", b"<< /Filter " + filt + b" >>\nstream\n" + data, name)


streams_seen = seed_from_fixtures()
seed_generated()
for folder in ("pdf", "inflate", "lzw", "stream", "content", "value"):
    n = len(os.listdir(os.path.join(work, folder)))
    print("seeds: %-8s %4d files" % (folder, n))
