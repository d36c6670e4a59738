"""Seed corpora of the fuzz targets (standard library only).

Usage: make_seeds.py WORK SOURCE_DIR

Fills WORK/pdf with every PDF fixture and kept regression input, the
decoder corpora WORK/{inflate,lzw,stream,content} with the streams of
those fixtures (their Flate data, LZW data and decoded page content) and a
few generated inputs, WORK/glyph with glyph names and WORK/cmap with the
CMaps found among those streams and a few small ones written here.  The
decoder targets read their first byte as the output-area selector, so those
seeds start with 0xff (the largest area).  WORK/fontprog gets font programs
made here: Type 1 clear text (plain and as PFB) and small CFF fonts (bare
and as OpenType) of every charset and encoding format.  WORK/value gets the
object texts of the fixtures for the reader of direct objects: what stands
between "obj" and "endobj" or "stream", the decoded contents of object
streams, and a few generated texts.  WORK/options gets options objects,
WORK/fonts font dictionaries with content to show, WORK/pairs lists of pairs
of the program's batch.  WORK/predict gets
predicted rows behind five parameter bytes: the decoded data of the
fixtures' streams that name a predictor, and rows filtered here with each
PNG filter and with TIFF differencing.  WORK/crypt gets inputs of each
primitive of the security handler (a selector byte, a key, the data), and
WORK/security the encryption dictionaries of the encrypted fixtures and
seeds (fuzz/seeds/), each behind its document's first /ID and before data
to decrypt.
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
            if decoded and b"begincmap" in decoded:
                put("cmap", decoded)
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
    # What the drawing's painter reads: paths of every kind, clips, line
    # styles, colours in each space, graphics states, patterns, shadings.
    put("content", b"q 2 0 0 2 10 10 cm /G0 gs 1 0 0 RG 0 0 1 rg 3 w 1 J 2 j 5 M [4 2] 1 d "
                   b"0 0 m 10 0 l 10 10 20 20 30 0 c 5 5 40 40 v 1 1 2 2 y h S 5 5 20 20 re W* n "
                   b"0 0 50 50 re B* /C1 cs 0.4 sc /C2 cs /P0 scn 1 1 9 9 re f /C4 CS 0.5 /P0 SCN 0 0 m 9 9 l s "
                   b"/C3 cs 0.1 0.2 0.3 sc /C0 cs 1 sc 0 0 4 4 re F /Sh0 sh /G1 gs 0.5 g 0.5 G 0 0 0 1 k "
                   b"0 0 0 1 K 2 Tr BT /F1 12 Tf (painted) Tj ET 7 Tr BT (clip) Tj ET Q b b* f* B W n", "painter")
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
    # Glyph names of each kind the rules tell apart; the last ones start
    # with (base, accent) pairs as two little-endian 32-bit values.
    for name in (b"A", b"eacute", b"afii10017", b"a191", b"uni00E9", b"uni00660069", b"uniD800", b"u1F600",
                 b"u10FFFF", b"f_f_i", b"f_f_i.liga", b"a.sc", b".notdef", b"g123", b"rehyehaleflamarabic"):
        put("glyph", name)
    put("glyph", b"e\0\0\0\xb4\0\0\0", "e-acute")
    put("glyph", b"\x31\x01\0\0\x08\x03\0\0", "dotless-i-dieresis")
    put("glyph", b"\x01\xfb\0\0\xdc\x02\0\0", "fi-tilde")


CMAP_HEAD = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
             b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
             b"/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n")
CMAP_TAIL = b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"


def seed_cmaps():
    """Small CMaps of each kind, each followed by a few codes to split."""
    put("cmap", CMAP_HEAD + b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        b"3 beginbfchar\n<01> <0048>\n<02> <FB01>\n<03> <D83DDE00>\nendbfchar\n"
        + CMAP_TAIL + b"\x01\x02\x03", "tounicode1")
    put("cmap", CMAP_HEAD + b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        b"3 beginbfrange\n<0003> <0005> <0020>\n<0044> <0048> <00660069>\n"
        b"<0100> <0103> [<0041> <D835DC00> /space <00410042>]\nendbfrange\n"
        + CMAP_TAIL + b"\x00\x03\x00\x45\x01\x01", "tounicode2")
    put("cmap", b"%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
        b"12 dict begin\nbegincmap\n/CMapName /Test-SJIS-H def\n/WMode 0 def\n"
        b"2 begincodespacerange\n<00> <80>\n<8140> <9FFC>\nendcodespacerange\n"
        b"1 beginnotdefrange\n<00> <1f> 231\nendnotdefrange\n"
        b"2 begincidrange\n<20> <7e> 231\n<8140> <817e> 633\nendcidrange\n"
        b"1 begincidchar\n<8180> 696\nendcidchar\n"
        b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
        b"A\x81\x40\x81\x80\x9f", "sjis")
    put("cmap", b"/Test-SJIS-H usecmap\n/CMapName /Test-SJIS-V def\n/WMode 1 def\n"
        b"1 begincidrange\n<8141> <8142> 7887\nendcidrange\n\x81\x41", "vertical")
    put("cmap", b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
        b"1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange\n"
        b"1 beginbfrange <000000> <0000FF> <0041> endbfrange\n\x00\x00\x00\x41", "wide")


def be(value, n):
    return value.to_bytes(n, "big")


def cff_index(items, off_size=None):
    """A CFF INDEX of the byte strings, offsets counted from 1."""
    if not items:
        return be(0, 2)
    total = 1 + sum(len(i) for i in items)
    if off_size is None:
        off_size = 1 if total < 0x100 else 2 if total < 0x10000 else 3 if total < 0x1000000 else 4
    out = be(len(items), 2) + be(off_size, 1)
    off = 1
    out += be(off, off_size)
    for i in items:
        off += len(i)
        out += be(off, off_size)
    return out + b"".join(items)


def cff_font(glyphs, charset=0, encoding=0, strings=(), cid=False, dict_extra=b"", off_size=None):
    """A CFF font of `glyphs` endchar-only glyphs.  charset and encoding are
    predefined ids (int) or the bytes of a written one, placed after the
    CharStrings; the Top DICT writes offsets as 5-byte integers."""
    def int5(v):
        return b"\x1d" + (v & 0xFFFFFFFF).to_bytes(4, "big")

    def top(cs_at, charset_at, encoding_at):
        d = dict_extra
        if cid:
            d += int5(391) + int5(392) + int5(0) + b"\x0c\x1e"
        d += int5(charset_at) + b"\x0f" + int5(encoding_at) + b"\x10" + int5(cs_at) + b"\x11"
        return cff_index([d], off_size)

    header = b"\x01\x00\x04\x02"
    names = cff_index([b"Seed"], off_size)
    strs = cff_index([s.encode() for s in strings], off_size)
    gsubrs = be(0, 2)
    charstrings = cff_index([b"\x0e"] * glyphs, off_size)
    written_charset = charset if isinstance(charset, bytes) else b""
    written_encoding = encoding if isinstance(encoding, bytes) else b""
    cs_at = len(header) + len(names) + len(top(0, 0, 0)) + len(strs) + len(gsubrs)
    charset_at = cs_at + len(charstrings)
    encoding_at = charset_at + len(written_charset)
    return (header + names
            + top(cs_at, charset_at if written_charset else charset, encoding_at if written_encoding else encoding)
            + strs + gsubrs + charstrings + written_charset + written_encoding)


def otf(cff):
    """The CFF as the 'CFF ' table of an OpenType font."""
    directory = b"OTTO" + be(1, 2) + be(16, 2) + be(0, 2) + be(0, 2)
    return directory + b"CFF " + be(0, 4) + be(12 + 16, 4) + be(len(cff), 4) + cff


def seed_options_and_fonts():
    """Options objects, and font dictionaries with a stream and content."""
    for k, text in enumerate((b"{}", b'{"basic":true}', b'{"fonts":false}', b'{"basic":false,"fonts":true}',
                              b'{"x":[1,{"y":"\\u00e9"}],"fonts":null}', b"[true]", b'{"basic":true,"fonts":true}')):
        put("options", text, "options-%d" % k)
    tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <0000> <FFFF> "
                 b"endcodespacerange\n2 beginbfchar <0001> <0041> <0002> <FB01> endbfchar\n1 beginbfrange <0010> "
                 b"<0020> <0061> endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end")
    fonts = (
        (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", b"",
         b"BT /F1 12 Tf 72 700 Td (caf\351) Tj ET"),
        (b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Custom /FirstChar 1 /LastChar 3 /Widths [500 250 750] "
         b"/Encoding << /BaseEncoding /MacRomanEncoding /Differences [1 /f_i /uni00E9 /acute] >> /ToUnicode 6 0 R >>",
         tounicode, b"BT /F1 10 Tf 2 Tc 1 Tw 90 Tz 100 700 Td [(\001\002) -300 (\003)] TJ ET"),
        (b"<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /Encoding /Identity-H /DescendantFonts [7 0 R] "
         b"/ToUnicode 6 0 R /W [1 [500 600] 16 32 700] /DW 800 >>",
         tounicode, b"BT /F2 12 Tf 72 700 Td <000100020010> Tj /F1 9 Tf <0011> Tj ET"),
        (b"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 97 /Widths [50 60] "
         b"/Encoding << /Differences [97 /a /b] >> >>", b"", b"BT /F1 12 Tf 72 700 Td (ab) Tj ET"),
        (b"<< /Type /Font /Subtype /Type1 /FontDescriptor << /FontFile 6 0 R >> >>",
         b"%!PS-AdobeFont-1.0: CMR10\n/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for "
         b"dup 12 /fi put dup 65 /A put readonly def\ncurrentfile eexec\n",
         b"BT /F1 12 Tf 72 700 Td (\014A) Tj ET"),
    )
    for k, (font, stream, content) in enumerate(fonts):
        put("fonts", font + b"\0" + stream + b"\0" + content, "font-%d" % k)


def seed_fontprog():
    clear = (b"%!PS-AdobeFont-1.0: CMR10 003.002\n11 dict begin\n"
             b"/FontInfo 2 dict dup begin /Notice (\\(c\\) (nested)) readonly def end readonly def\n"
             b"/FontName /ABCDEF+CMR10 def\n/Encoding 256 array\n"
             b"0 1 255 {1 index exch /.notdef put} for\n"
             b"dup 12 /fi put\ndup 65 /A put\ndup 8#141 /a put\ndup 16#7A /z put %% comment\n"
             b"readonly def\n/FontBBox {-40 -250 1009 750} readonly def\n")
    binary = bytes(rng.getrandbits(8) for _ in range(64))
    put("fontprog", clear + b"currentfile eexec\n" + binary, "type1_custom")
    put("fontprog", b"%!FontType1-1.0: Test\n/Encoding StandardEncoding def\ncurrentfile eexec\n" + binary,
        "type1_standard")
    pfb = (b"\x80\x01" + len(clear).to_bytes(4, "little") + clear
           + b"\x80\x02" + len(binary).to_bytes(4, "little") + binary + b"\x80\x03")
    put("fontprog", pfb, "type1_pfb")

    def ranges(fmt, pairs):
        return bytes([fmt]) + b"".join(be(first, 2) + be(left, 1 if fmt == 1 else 2) for first, left in pairs)

    def sups(pairs):
        return bytes([len(pairs)]) + b"".join(be(c, 1) + be(sid, 2) for c, sid in pairs)

    real = b"\x1e\x0a\x00\x1f\x8b\x8b\x1e\x0a\x00\x1f\x8b\x8b\x0c\x07\x1c\xff\x38\xfb\x10\x1c\x03\xe8\x8b\x05"
    fonts = {
        "cff_standard": cff_font(60),
        "cff_expert": cff_font(166, charset=1, encoding=1),
        "cff_expert_subset": cff_font(87, charset=2, encoding=1),
        "cff_format0": cff_font(5, charset=b"\x00" + be(34, 2) + be(391, 2) + be(109, 2) + be(392, 2),
                                encoding=b"\x00\x04" + bytes([65, 66, 12, 200]), strings=("Gamma.alt", "uni2010")),
        "cff_format1": cff_font(8, charset=ranges(1, [(66, 2), (391, 3)]),
                                encoding=b"\x81\x02" + bytes([97, 2, 65, 3]) + sups([(193, 391), (194, 66)]),
                                strings=("a.sc", "b.sc", "c.sc", "d.sc"), dict_extra=real),
        "cff_format2": cff_font(300, charset=ranges(2, [(1, 298)]), encoding=b"\x01\x01\x01\xfe", off_size=4),
        "cff_cid": cff_font(3, charset=ranges(2, [(1, 1)]), cid=True, strings=("Adobe", "Identity")),
    }
    for name, font in fonts.items():
        put("fontprog", font, name)
    put("fontprog", otf(fonts["cff_format1"]), "otf_format1")


def seed_restructured():
    """The producers' files rewritten with object streams and cross-reference
    streams (qpdf, when it is installed), so the whole-file targets start from
    those structures too; each kept at 64 KiB or less."""
    import shutil
    import subprocess
    import tempfile
    qpdf = shutil.which("qpdf")
    if not qpdf:
        print("seeds: qpdf not installed, no restructured files")
        return
    folder = os.path.join(source, "tests", "fixtures", "producers")
    if not os.path.isdir(folder):
        return
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(folder)):
            if not name.endswith("-base.pdf"):
                continue
            out = os.path.join(tmp, name)
            for flags, tag in ((["--object-streams=generate"], "objstm"),
                               (["--object-streams=generate", "--compress-streams=n"], "objstm-plain")):
                r = subprocess.run([qpdf] + flags + [os.path.join(folder, name), out], capture_output=True)
                if r.returncode not in (0, 3) or not os.path.exists(out) or os.path.getsize(out) > 65536:
                    continue
                with open(out, "rb") as f:
                    put("pdf", f.read(), "%s-%s" % (tag, name))


# The parameter bytes of fuzz_predict: indexes into its tables, then the
# column count as 16 bits, least significant byte first.
PREDICTORS = [1, 2, 10, 11, 12, 13, 14, 15, 0, 3, 16]
DEPTHS = [1, 2, 4, 8, 16, 0, 3, 32]
PARM = re.compile(rb"/(Predictor|Colors|BitsPerComponent|Columns)\s+(\d+)")


def predict_head(predictor, colors, bpc, columns):
    return bytes([PREDICTORS.index(predictor), colors, DEPTHS.index(bpc), columns & 0xFF, columns >> 8])


def png_filter(rows, bpp, tags):
    out, prev = b"", bytes(len(rows[0]))
    for row, tag in zip(rows, tags):
        enc = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c
            enc.append((x - (0, a, b, (a + b) // 2, paeth)[tag]) & 0xFF)
        out += bytes([tag]) + bytes(enc)
        prev = row
    return out


def seed_predict():
    for path in fixture_files():
        with open(path, "rb") as f:
            pdf = f.read()
        for d, data in streams(pdf):
            if b"/Predictor" not in d or b"/FlateDecode" not in d:
                continue
            parms = {k.decode(): int(v) for k, v in PARM.findall(d)}
            try:
                decoded = zlib.decompress(data)
                head = predict_head(parms.get("Predictor", 1), parms.get("Colors", 1),
                                    parms.get("BitsPerComponent", 8), parms.get("Columns", 1))
            except (zlib.error, ValueError, IndexError):
                continue
            put("predict", head + decoded)
    # A smooth ramp, so the differences are small as a producer's are.
    for colors, bpc, columns in ((1, 8, 16), (3, 8, 8), (4, 8, 5), (3, 16, 4), (1, 1, 40), (2, 4, 7), (3, 2, 9)):
        row = (colors * bpc * columns + 7) // 8
        rows = [bytes((3 * r + i) & 0xFF for i in range(row)) for r in range(6)]
        bpp = max(1, colors * bpc // 8)
        tag = "%d-%d-%d" % (colors, bpc, columns)
        put("predict", predict_head(12, colors, bpc, columns) + png_filter(rows, bpp, [0, 1, 2, 3, 4, 2]), "png-" + tag)
        put("predict", predict_head(15, colors, bpc, columns) + png_filter(rows, bpp, [4] * 6)[:-1], "paeth-" + tag)
        put("predict", predict_head(2, colors, bpc, columns) + b"".join(rows) + rows[0][:row // 2], "tiff-" + tag)
    put("predict", predict_head(12, 1, 8, 0xFFFD) + bytes(rng.getrandbits(8) for _ in range(300)), "wide-row")


def seed_crypt():
    """One input per primitive and key size, laid out as fuzz_crypt reads
    them: the selector byte (primitive in the low three bits, bit 3 for a
    32-byte AES key, bits 3 to 7 the RC4 key length less one), the key, the
    data."""
    def rand(n):
        return bytes(rng.getrandbits(8) for _ in range(n))
    for name, selector, key_len, data in (
        ("aes128", 0x00, 16, rand(16) + text[:61]),
        ("aes256", 0x08, 32, rand(16) + text[:64]),
        ("rc4-40", 0x21, 5, text[:300]),
        ("rc4-128", 0x79, 16, text[:300]),
        ("md5", 0x02, 2, text[:200]),
        ("pdf128", 0x03, 16, rand(16) + rand(47) + b"\x01"),
        ("pdf256", 0x0b, 32, rand(16) + rand(32) + b"\x10" * 16),
        ("sha2", 0x04, 0, b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
    ):
        put("crypt", bytes([selector]) + rand(key_len) + data, name)


ENCRYPT = re.compile(rb"\d+\s+\d+\s+obj\s*(<<(?:(?!endobj).)*?/Filter\s*/Standard(?:(?!endobj).)*?)endobj", re.S)
FIRST_ID = re.compile(rb"/ID\s*\[\s*<([0-9A-Fa-f]*)>")


def seed_security():
    """fuzz_security's inputs: the length of the /ID string, the string, the
    encryption dictionary and a stream's stored data to decrypt."""
    for path in fixture_files():
        with open(path, "rb") as f:
            pdf = f.read()
        m, i = ENCRYPT.search(pdf), FIRST_ID.search(pdf)
        if not m or not i:
            continue
        id0 = bytes.fromhex(i.group(1).decode() + ("0" if len(i.group(1)) % 2 else ""))[:255]
        data = next((d for _, d in streams(pdf)), b"")[:4096]
        put("security", bytes([len(id0)]) + id0 + m.group(1).strip() + b"\n" + data)
    # What is refused: another handler, an unpublished version, a method
    # that is no method.
    for d in (b"<< /Filter /PubSec /V 4 /R 4 >>", b"<< /Filter /Standard /V 3 /R 3 >>",
              b"<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /None >> >> /StmF /StdCF >>"):
        put("security", b"\x00" + d)


streams_seen = seed_from_fixtures()
seed_generated()
seed_restructured()
seed_cmaps()
seed_fontprog()
seed_options_and_fonts()
for k, text in enumerate((b"a.pdf\tb.pdf\n", b"a.pdf\tb.pdf\r\n\r\nc d.pdf\te\tf.pdf", b"\n\n\t\n", b"x\ty\nno tab\n")):
    put("pairs", text, "pairs-%d" % k)
seed_predict()
seed_crypt()
seed_security()
for folder in ("pdf", "inflate", "lzw", "stream", "content", "glyph", "cmap", "fontprog", "value", "options", "fonts",
               "predict", "crypt", "security", "pairs"):
    n = len(os.listdir(os.path.join(work, folder)))
    print("seeds: %-8s %4d files" % (folder, n))
