#!/usr/bin/env python3
"""Writes src/analysis/encoding_tables.cpp: the glyph names of the six
predefined simple-font encodings, the Unicode values of the ZapfDingbats
glyph names, and the precomposed letters an accent glyph forms with the
letter it sits on.

Usage: gen_encodings.py [AFM_DIR] [-o OUTPUT]

AFM_DIR defaults to ../shared/afm beside the repository (for a linked
worktree, beside the main working tree); OUTPUT defaults to the committed
src/analysis/encoding_tables.cpp.  Standard library only, so any python3
will do.

Where the data comes from:
  - StandardEncoding, WinAnsiEncoding, MacRomanEncoding and MacExpertEncoding
    are written below from the character-set tables of the PDF reference.
    StandardEncoding is checked against the codes of Times-Roman.afm, whose
    encoding it is; the script fails when the two disagree.
  - The built-in encodings of Symbol and ZapfDingbats are the codes of their
    metric files.
  - ZapfDingbats names its glyphs a1 .. a206, which the glyph list does not
    know.  Their Unicode values follow from their codes: the Dingbats block
    was laid out after this font, code c at U+2700 + (c - 0x20), the
    parenthesis ornaments 0x80-0x8D at U+2768 .. U+2775, and the codes from
    0xA1 at U+2760 + (c - 0xA0).  Where Unicode already had the character
    elsewhere the block kept a hole, and DINGBAT_ELSEWHERE gives the
    character the font's glyph is.
  - The compositions come from Python's unicodedata: NFC of each Latin
    letter and each combining mark.  Composition is stable from one Unicode
    version to the next, so any python3 writes the same table.

Exit status: 0 when written, 2 on bad arguments, 3 when a metric file is
missing, 4 when the written StandardEncoding and Times-Roman.afm disagree.
"""

import sys
import unicodedata

from shared_dir import afm_file, char_metrics, input_and_output, write_generated

# The printable ASCII glyph names, 0x20 .. 0x7E, as WinAnsiEncoding and
# MacRomanEncoding have them.  StandardEncoding differs at 0x27 and 0x60,
# where it has the curly quotes.
ASCII = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash "
    "zero one two three four five six seven eight nine colon semicolon less equal greater question "
    "at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z "
    "braceleft bar braceright asciitilde"
).split()
assert len(ASCII) == 0x7F - 0x20


def rows(text):
    """Names of 16 codes a row, "-" where a code has none."""
    names = text.split()
    assert len(names) % 16 == 0, len(names)
    return [None if n == "-" else n for n in names]


def encoding(ascii_names, high, start=0xA0):
    """A 256-entry table: the ASCII names at 0x20, `high` from `start`."""
    t = [None] * 256
    for i, n in enumerate(ascii_names):
        t[0x20 + i] = n
    for i, n in enumerate(high):
        t[start + i] = n
    return t


STANDARD_ASCII = list(ASCII)
STANDARD_ASCII[0x27 - 0x20] = "quoteright"
STANDARD_ASCII[0x60 - 0x20] = "quoteleft"
STANDARD = encoding(STANDARD_ASCII, rows("""
    -           exclamdown  cent        sterling    fraction    yen         florin      section
    currency    quotesingle quotedblleft guillemotleft guilsinglleft guilsinglright fi   fl
    -           endash      dagger      daggerdbl   periodcentered -        paragraph   bullet
    quotesinglbase quotedblbase quotedblright guillemotright ellipsis perthousand -     questiondown
    -           grave       acute       circumflex  tilde       macron      breve       dotaccent
    dieresis    -           ring        cedilla     -           hungarumlaut ogonek     caron
    emdash      -           -           -           -           -           -           -
    -           -           -           -           -           -           -           -
    -           AE          -           ordfeminine -           -           -           -
    Lslash      Oslash      OE          ordmasculine -          -           -           -
    -           ae          -           -           -           dotlessi    -           -
    lslash      oslash      oe          germandbls  -           -           -           -
"""))

# Code page 1252 as the PDF reference gives it, with its notes: 0xA0 is a
# second space and 0xAD a second hyphen (the no-break space and the soft
# hyphen draw the same glyphs), and every code above 0x20 the page leaves
# unused (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) shows the bullet.
WINANSI = encoding(ASCII + ["bullet"], rows("""
    Euro        bullet      quotesinglbase florin   quotedblbase ellipsis   dagger      daggerdbl
    circumflex  perthousand Scaron      guilsinglleft OE        bullet      Zcaron      bullet
    bullet      quoteleft   quoteright  quotedblleft quotedblright bullet   endash      emdash
    tilde       trademark   scaron      guilsinglright oe       bullet      zcaron      Ydieresis
    space       exclamdown  cent        sterling    currency    yen         brokenbar   section
    dieresis    copyright   ordfeminine guillemotleft logicalnot hyphen     registered  macron
    degree      plusminus   twosuperior threesuperior acute     mu          paragraph   periodcentered
    cedilla     onesuperior ordmasculine guillemotright onequarter onehalf  threequarters questiondown
    Agrave      Aacute      Acircumflex Atilde      Adieresis   Aring       AE          Ccedilla
    Egrave      Eacute      Ecircumflex Edieresis   Igrave      Iacute      Icircumflex Idieresis
    Eth         Ntilde      Ograve      Oacute      Ocircumflex Otilde      Odieresis   multiply
    Oslash      Ugrave      Uacute      Ucircumflex Udieresis   Yacute      Thorn       germandbls
    agrave      aacute      acircumflex atilde      adieresis   aring       ae          ccedilla
    egrave      eacute      ecircumflex edieresis   igrave      iacute      icircumflex idieresis
    eth         ntilde      ograve      oacute      ocircumflex otilde      odieresis   divide
    oslash      ugrave      uacute      ucircumflex udieresis   yacute      thorn       ydieresis
"""), start=0x80)

# The PDF reference's MacRomanEncoding: the Mac OS Roman layout of the
# Latin characters only.  The Mac's mathematical characters (0xAD not-equal,
# 0xB0 infinity, 0xB2, 0xB3, 0xB6-0xBA, 0xBD Omega, 0xC3, 0xC5, 0xC6, 0xD7)
# and the Apple logo (0xF0) are not in it, 0xCA is a second space, and 0xDB
# stays currency where Apple later put the euro.
MACROMAN = encoding(ASCII, rows("""
    Adieresis   Aring       Ccedilla    Eacute      Ntilde      Odieresis   Udieresis   aacute
    agrave      acircumflex adieresis   atilde      aring       ccedilla    eacute      egrave
    ecircumflex edieresis   iacute      igrave      icircumflex idieresis   ntilde      oacute
    ograve      ocircumflex odieresis   otilde      uacute      ugrave      ucircumflex udieresis
    dagger      degree      cent        sterling    section     bullet      paragraph   germandbls
    registered  copyright   trademark   acute       dieresis    -           AE          Oslash
    -           plusminus   -           -           yen         mu          -           -
    -           -           -           ordfeminine ordmasculine -          ae          oslash
    questiondown exclamdown logicalnot  -           florin      -           -           guillemotleft
    guillemotright ellipsis space       Agrave      Atilde      Otilde      OE          oe
    endash      emdash      quotedblleft quotedblright quoteleft quoteright divide      -
    ydieresis   Ydieresis   fraction    currency    guilsinglleft guilsinglright fi     fl
    daggerdbl   periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute
    Edieresis   Egrave      Iacute      Icircumflex Idieresis   Igrave      Oacute      Ocircumflex
    -           Ograve      Uacute      Ucircumflex Ugrave      dotlessi    circumflex  tilde
    macron      breve       dotaccent   ring        cedilla     hungarumlaut ogonek     caron
"""), start=0x80)

# The PDF reference's MacExpertEncoding, the layout of the expert character
# set (small capitals, old-style and positioned figures, fractions) from 0x20.
MACEXPERT = encoding([], rows("""
    space       exclamsmall Hungarumlautsmall centoldstyle dollaroldstyle dollarsuperior ampersandsmall Acutesmall
    parenleftsuperior parenrightsuperior twodotenleader onedotenleader comma hyphen period  fraction
    zerooldstyle oneoldstyle twooldstyle threeoldstyle fouroldstyle fiveoldstyle sixoldstyle sevenoldstyle
    eightoldstyle nineoldstyle colon    semicolon   -           threequartersemdash -       questionsmall
    -           -           -           -           Ethsmall    -           -           onequarter
    onehalf     threequarters oneeighth threeeighths fiveeighths seveneighths onethird  twothirds
    -           -           -           -           -           -           ff          fi
    fl          ffi         ffl         parenleftinferior -     parenrightinferior Circumflexsmall hypheninferior
    Gravesmall  Asmall      Bsmall      Csmall      Dsmall      Esmall      Fsmall      Gsmall
    Hsmall      Ismall      Jsmall      Ksmall      Lsmall      Msmall      Nsmall      Osmall
    Psmall      Qsmall      Rsmall      Ssmall      Tsmall      Usmall      Vsmall      Wsmall
    Xsmall      Ysmall      Zsmall      colonmonetary onefitted rupiah      Tildesmall  -
    -           asuperior   centsuperior -          -           -           -           Aacutesmall
    Agravesmall Acircumflexsmall Adieresissmall Atildesmall Aringsmall Ccedillasmall Eacutesmall Egravesmall
    Ecircumflexsmall Edieresissmall Iacutesmall Igravesmall Icircumflexsmall Idieresissmall Ntildesmall Oacutesmall
    Ogravesmall Ocircumflexsmall Odieresissmall Otildesmall Uacutesmall Ugravesmall Ucircumflexsmall Udieresissmall
    -           eightsuperior fourinferior threeinferior sixinferior eightinferior seveninferior Scaronsmall
    -           centinferior twoinferior -          Dieresissmall -         Caronsmall  osuperior
    fiveinferior -          commainferior periodinferior Yacutesmall -      dollarinferior -
    -           Thornsmall  -           nineinferior zeroinferior Zcaronsmall AEsmall   Oslashsmall
    questiondownsmall oneinferior Lslashsmall -     -           -           -           -
    -           Cedillasmall -          -           -           -           -           OEsmall
    figuredash  hyphensuperior -        -           -           -           exclamdownsmall -
    Ydieresissmall -        onesuperior twosuperior threesuperior foursuperior fivesuperior sixsuperior
    sevensuperior ninesuperior zerosuperior -       esuperior   rsuperior   tsuperior   -
    -           isuperior   ssuperior   dsuperior   -           -           -           -
    -           lsuperior   Ogoneksmall Brevesmall  Macronsmall bsuperior   nsuperior   msuperior
    commasuperior periodsuperior Dotaccentsmall Ringsmall -     -           -           -
"""), start=0x20)

# ZapfDingbats glyphs whose character Unicode had before the Dingbats block,
# by code; the block leaves a hole where each would have gone.
DINGBAT_ELSEWHERE = {
    0x25: 0x260E,  # black telephone
    0x2A: 0x261B,  # black right pointing index
    0x2B: 0x261E,  # white right pointing index
    0x48: 0x2605,  # black star
    0x6C: 0x25CF,  # black circle
    0x6E: 0x25A0,  # black square
    0x73: 0x25B2,  # black up-pointing triangle
    0x74: 0x25BC,  # black down-pointing triangle
    0x75: 0x25C6,  # black diamond
    0x77: 0x25D7,  # right half black circle
    0xA8: 0x2663,  # black club suit
    0xA9: 0x2666,  # black diamond suit
    0xAA: 0x2665,  # black heart suit
    0xAB: 0x2660,  # black spade suit
    0xD5: 0x2192,  # rightwards arrow
    0xD6: 0x2194,  # left right arrow
    0xD7: 0x2195,  # up down arrow
}
for _c in range(0xAC, 0xB6):
    DINGBAT_ELSEWHERE[_c] = 0x2460 + _c - 0xAC  # circled digits one to ten


def dingbat_unicode(code):
    if code in DINGBAT_ELSEWHERE:
        return DINGBAT_ELSEWHERE[code]
    if 0x21 <= code <= 0x7E:
        return 0x2700 + code - 0x20
    if 0x80 <= code <= 0x8D:
        return 0x2768 + code - 0x80
    if 0xA1 <= code <= 0xFE:
        return 0x2760 + code - 0xA0
    raise ValueError("ZapfDingbats has no dingbat at 0x%02X" % code)


# The combining marks a separate accent glyph can stand for.
MARKS = range(0x0300, 0x0370)
# Letters an accent is joined with; the dotless i takes the accents of i.
BASES = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
DOTLESS_I = "\u0131"


def compositions():
    """Sorted (base, mark, precomposed letter) for every pair NFC joins."""
    out = []
    for base in BASES + [DOTLESS_I]:
        letter = "i" if base == DOTLESS_I else base
        for mark in MARKS:
            nfc = unicodedata.normalize("NFC", letter + chr(mark))
            if len(nfc) == 1:
                out.append((ord(base), mark, ord(nfc)))
    out.sort()
    return out


def read_codes(path):
    """{code: glyph name} of the char metrics with a code from 0 to 255."""
    return {code: name for code, _, name in char_metrics(path)
            if code is not None and name is not None and 0 <= code <= 255}


def table_of(codes):
    return [codes.get(c) for c in range(256)]


# In the order of tessary::base_encoding.
ENCODING_ORDER = ["standard", "winansi", "macroman", "macexpert", "symbol", "zapfdingbats"]


def render(tables, dingbats, comps):
    names = sorted({n for t in tables.values() for n in t if n})
    # A name is written right after the NUL escape of the one before, so it
    # must not start with a digit the escape would swallow.
    assert all(n[0] not in "01234567" for n in names)
    # The pool starts with an empty name, so offset 0 is "no glyph".
    offset, pool = {}, [""]
    at = 1
    for n in names:
        offset[n] = at
        pool.append(n)
        at += len(n) + 1
    assert at <= 0xFFFF
    out = [
        "// The glyph names of the predefined simple-font encodings, the Unicode",
        "// values of the ZapfDingbats glyph names and the letters accents compose",
        "// with.  Generated by tools/gen_encodings.py; do not edit.",
        "#include <algorithm>",
        "#include <array>",
        "#include <cstdint>",
        "#include <string_view>",
        "#include <utility>",
        "",
        "#include \"analysis/encoding_tables.h\"",
        "",
        "namespace tessary {",
        "namespace {",
        "",
        "// Every glyph name of the encodings, each ended by a NUL; the first is empty.",
        "constexpr char encoding_names[] =",
    ]
    line = ""
    for n in pool:
        piece = n + "\\0"
        if line and len(line) + len(piece) > 96:
            out.append('    "%s"' % line)
            line = ""
        line += piece
    out.append('    "%s";' % line)
    out += [
        "",
        "// Where each code's glyph name starts in encoding_names, by encoding in the",
        "// order of base_encoding; 0 (the empty name) where the code has none.",
        "constexpr std::uint16_t encoding_codes[%d][256] = {" % len(ENCODING_ORDER),
    ]
    for e in ENCODING_ORDER:
        t = tables[e]
        out.append("    {  // %s" % e)
        for row in range(0, 256, 16):
            cells = ", ".join("%4d" % (offset[n] if n else 0) for n in t[row:row + 16])
            out.append("        %s,  // 0x%02X" % (cells, row))
        out.append("    },")
    out += [
        "};",
        "",
        "struct dingbat {",
        "    std::string_view name;",
        "    char16_t unicode;",
        "};",
        "",
        "// Sorted by name.",
        "constexpr std::array<dingbat, %d> dingbats = {{" % len(dingbats),
    ]
    for n, cp in dingbats:
        out.append('    {"%s", 0x%04X},  // %s' % (n, cp, unicodedata.name(chr(cp)).lower()))
    out += [
        "}};",
        "",
        "struct composition {",
        "    char16_t base, mark, letter;",
        "};",
        "",
        "// Sorted by base, then mark.",
        "constexpr std::array<composition, %d> compositions = {{" % len(comps),
    ]
    for b, m, l in comps:
        out.append("    {0x%04X, 0x%04X, 0x%04X},  // %s" % (b, m, l, unicodedata.name(chr(l)).lower()))
    out += [
        "}};",
        "",
        "}  // namespace",
        "",
        "std::string_view encoding_table_glyph(std::size_t table, unsigned char c) {",
        "    if (table >= %d) return {};" % len(ENCODING_ORDER),
        "    return std::string_view(encoding_names + encoding_codes[table][c]);",
        "}",
        "",
        "char32_t dingbat_unicode(std::string_view name) {",
        "    const auto it = std::lower_bound(dingbats.begin(), dingbats.end(), name,",
        "                                     [](const dingbat& d, std::string_view n) { return d.name < n; });",
        "    return it != dingbats.end() && it->name == name ? it->unicode : 0;",
        "}",
        "",
        "char32_t composed_letter(char32_t base, char32_t mark) {",
        "    const auto it = std::lower_bound(compositions.begin(), compositions.end(), std::pair(base, mark),",
        "                                     [](const composition& c, std::pair<char32_t, char32_t> k) {",
        "                                         return std::pair<char32_t, char32_t>(c.base, c.mark) < k;",
        "                                     });",
        "    return it != compositions.end() && it->base == base && it->mark == mark ? it->letter : 0;",
        "}",
        "",
        "}  // namespace tessary",
    ]
    return "\n".join(out) + "\n"


def main(argv):
    parsed = input_and_output(argv, "usage: gen_encodings.py [AFM_DIR] [-o OUTPUT]", "encoding_tables.cpp", "afm")
    if parsed is None:
        return 2
    afm_dir, output = parsed
    codes = {}
    for font in ("Times-Roman", "Symbol", "ZapfDingbats"):
        path = afm_file(afm_dir, font)
        if path is None:
            return 3
        codes[font] = read_codes(path)
    times = table_of(codes["Times-Roman"])
    if times != STANDARD:
        for c in range(256):
            if times[c] != STANDARD[c]:
                print("StandardEncoding 0x%02X: %s here, %s in Times-Roman.afm" % (c, STANDARD[c], times[c]),
                      file=sys.stderr)
        return 4
    tables = {
        "standard": STANDARD,
        "winansi": WINANSI,
        "macroman": MACROMAN,
        "macexpert": MACEXPERT,
        "symbol": table_of(codes["Symbol"]),
        "zapfdingbats": table_of(codes["ZapfDingbats"]),
    }
    dingbats = sorted((n, dingbat_unicode(c)) for c, n in codes["ZapfDingbats"].items() if n != "space")
    write_generated(output, render(tables, dingbats, compositions()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
