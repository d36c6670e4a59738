#!/usr/bin/env python3
"""Writes src/analysis/widths.cpp, the glyph-width tables of the fourteen
standard PDF fonts, from their Adobe font metric (AFM) files.

Usage: gen_widths.py [AFM_DIR] [-o OUTPUT]

AFM_DIR defaults to ../shared/afm beside the repository (for a linked
worktree, beside the main working tree); OUTPUT defaults to the committed
src/analysis/widths.cpp.  Standard library only, so any python3 will do.

Layout of the tables:
  - The Times, Helvetica and Courier tables follow WinAnsiEncoding: entry c
    is the width of the glyph code page 1252 places at c.  Control codes,
    0x7F, the five unassigned codes and 0xA0 hold 0; 0xAD (the soft hyphen)
    takes the width of the minus sign.
  - Symbol and ZapfDingbats follow their fonts' own codes.
  - A few entries are then overridden with the values the interpreter has
    always used (OVERRIDES below); they win over the metric files.

Exit status: 0 when written, 2 on bad arguments, 3 when the AFM folder or
one of its files is missing.
"""

import sys

from shared_dir import afm_file, char_metrics, input_and_output, write_generated

# Glyph names of code page 1252, from 0x20 to 0xFF; None where the code page
# assigns nothing or the table holds 0 on purpose (0xA0).  0xAD is "minus":
# the soft hyphen is given the minus sign's width.
WINANSI = {}

_ASCII = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash "
    "zero one two three four five six seven eight nine colon semicolon "
    "less equal greater question "
    "at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z "
    "braceleft bar braceright asciitilde"
).split()
assert len(_ASCII) == 0x7F - 0x20
for _i, _n in enumerate(_ASCII):
    WINANSI[0x20 + _i] = _n

_HIGH = (
    # 0x80
    "Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
    "circumflex perthousand Scaron guilsinglleft OE - Zcaron - "
    # 0x90
    "- quoteleft quoteright quotedblleft quotedblright bullet endash emdash "
    "tilde trademark scaron guilsinglright oe - zcaron Ydieresis "
    # 0xA0
    "- exclamdown cent sterling currency yen brokenbar section "
    "dieresis copyright ordfeminine guillemotleft logicalnot minus registered macron "
    # 0xB0
    "degree plusminus twosuperior threesuperior acute mu paragraph periodcentered "
    "cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown "
    # 0xC0
    "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
    "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis "
    # 0xD0
    "Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
    "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls "
    # 0xE0
    "agrave aacute acircumflex atilde adieresis aring ae ccedilla "
    "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis "
    # 0xF0
    "eth ntilde ograve oacute ocircumflex otilde odieresis divide "
    "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis"
).split()
assert len(_HIGH) == 0x80
for _i, _n in enumerate(_HIGH):
    if _n != "-":
        WINANSI[0x80 + _i] = _n

# (C++ table name, AFM file, layout)
FONTS = [
    ("zapfdingbats_widths", "ZapfDingbats", "builtin"),
    ("times_roman_widths", "Times-Roman", "winansi"),
    ("times_italic_widths", "Times-Italic", "winansi"),
    ("times_bolditalic_widths", "Times-BoldItalic", "winansi"),
    ("times_bold_widths", "Times-Bold", "winansi"),
    ("symbol_widths", "Symbol", "builtin"),
    ("helvetica_widths", "Helvetica", "winansi"),
    ("helvetica_oblique_widths", "Helvetica-Oblique", "winansi"),
    ("helvetica_boldoblique_widths", "Helvetica-BoldOblique", "winansi"),
    ("helvetica_bold_widths", "Helvetica-Bold", "winansi"),
    ("courier_widths", "Courier", "winansi"),
    ("courier_oblique_widths", "Courier-Oblique", "winansi"),
    ("courier_boldoblique_widths", "Courier-BoldOblique", "winansi"),
    ("courier_bold_widths", "Courier-Bold", "winansi"),
]

_HELVETICA = ["helvetica_widths", "helvetica_oblique_widths",
              "helvetica_boldoblique_widths", "helvetica_bold_widths"]


def _sup_frac(sup, frac):
    return dict([(0xB2, sup), (0xB3, sup), (0xB9, sup),
                 (0xBC, frac), (0xBD, frac), (0xBE, frac)])


# Entries that differ from the metric files, applied after the layout.
OVERRIDES = {
    "symbol_widths": {0xA0: 762},
    "zapfdingbats_widths": dict((c, 0) for c in range(0x80, 0x8E)),
}
for _t in _HELVETICA:
    OVERRIDES[_t] = {0xB0: 606}
OVERRIDES["helvetica_widths"].update(_sup_frac(351, 869))
OVERRIDES["helvetica_bold_widths"].update(_sup_frac(351, 869))
OVERRIDES["helvetica_oblique_widths"].update(_sup_frac(390, 947))
OVERRIDES["helvetica_boldoblique_widths"].update(_sup_frac(444, 1055))
OVERRIDES["helvetica_widths"].update({0x92: 221, 0xDD: 666, 0xDE: 666, 0xFE: 555})


def read_afm(path):
    """Returns ({code: width}, {glyph name: width}) of the char metrics."""
    by_code, by_name = {}, {}
    for code, width, name in char_metrics(path):
        if width is None:
            continue
        if name is not None:
            by_name[name] = width
        if code is not None and 0 <= code <= 255:
            by_code[code] = width
    return by_code, by_name


def build_table(table, afm_path, layout):
    by_code, by_name = read_afm(afm_path)
    t = [0] * 256
    if layout == "winansi":
        for code, glyph in WINANSI.items():
            if glyph not in by_name:
                raise SystemExit("%s: no glyph %s" % (afm_path, glyph))
            t[code] = by_name[glyph]
    else:
        for code, width in by_code.items():
            t[code] = width
    for code, width in OVERRIDES.get(table, {}).items():
        t[code] = width
    return t


def render(tables):
    out = [
        "// The glyph widths of the fourteen standard PDF fonts, in thousandths",
        "// of the font size, indexed by the byte shown.  Generated by",
        "// tools/gen_widths.py from the Adobe font metric files; do not edit.",
        "#include \"analysis/analysis.h\"",
        "",
        "namespace tessary {",
        "",
    ]
    for name, values in tables:
        out.append("constexpr width_table %s = {" % name)
        for row in range(0, 256, 16):
            cells = ", ".join("%4d" % v for v in values[row:row + 16])
            out.append("    %s,  // 0x%02X" % (cells, row))
        out.append("};")
        out.append("")
    out.append("}  // namespace tessary")
    return "\n".join(out) + "\n"


def main(argv):
    parsed = input_and_output(argv, "usage: gen_widths.py [AFM_DIR] [-o OUTPUT]", "widths.cpp", "afm")
    if parsed is None:
        return 2
    afm_dir, output = parsed
    tables = []
    for table, afm, layout in FONTS:
        path = afm_file(afm_dir, afm)
        if path is None:
            return 3
        tables.append((table, build_table(table, path, layout)))
    write_generated(output, render(tables))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
