// The Unicode text of simple-font glyphs.
//
// A simple font shows one byte per glyph.  Its encoding turns the byte into
// a glyph name, starting from one of the predefined encodings the PDF
// reference lists (or the font's own, for Symbol and ZapfDingbats), and the
// glyph name is what carries the meaning: the Adobe Glyph List knows the
// Unicode value of the common names, and the naming conventions for the
// others ("uni00E9", "f_f_i", "a.sc") spell their text out.  The tables
// are generated (encoding_tables.h says from what); this file holds the
// rules around them.
//
// Two steps of clean-up are offered for what producers draw instead of
// text: a ligature glyph stands for its letters, and an accent drawn as a
// glyph of its own (TeX places a separate acute over an e) joins the letter
// into the one precomposed character a reader would have typed.
#include "analysis/encodings.h"

#include <array>
#include <new>

#include "analysis/encoding_tables.h"

namespace tessary {
namespace {

constexpr bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

constexpr char32_t hex_value(char c) {
    return c <= '9' ? static_cast<char32_t>(c - '0') : static_cast<char32_t>(c - 'A' + 10);
}

constexpr bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// The value of the upper-case hex digits s; false when s holds anything
// else.  s is at most six digits long, so the value cannot overflow.
bool hex_digits(std::string_view s, char32_t& v) {
    v = 0;
    for (char c : s) {
        if (!is_upper_hex(c)) return false;
        v = v * 16 + hex_value(c);
    }
    return true;
}

// Appends the text of one component of a glyph name (the name without its
// suffix, or one part of a ligature name); false when it means nothing.
//
// Format notes:
// - The glyph list is asked first: names such as "union" or "uni" + letters
//   are real glyph names, not code-point spellings.
// - "uni" is followed by one or more groups of exactly four upper-case hex
//   digits, each a code point of the Basic Multilingual Plane; a surrogate
//   group, lower-case digits or a group cut short make the whole component
//   unknown ("uni00e9" is not é).
// - "u" is followed by four to six upper-case hex digits naming one scalar
//   value: not a surrogate and at most U+10FFFF.
bool component_unicode(std::string_view c, std::u32string& out) {
    if (c.empty()) return false;
    const std::u16string_view listed = glyph_list_unicode(c);
    if (!listed.empty()) {
        for (char16_t u : listed) out.push_back(u);
        return true;
    }
    if (const char32_t d = dingbat_unicode(c); d != 0) {
        out.push_back(d);
        return true;
    }
    if (c.size() > 3 && c.substr(0, 3) == "uni") {
        const std::string_view digits = c.substr(3);
        if (digits.size() % 4 != 0) return false;
        for (std::size_t i = 0; i < digits.size(); i += 4) {
            char32_t v = 0;
            if (!hex_digits(digits.substr(i, 4), v) || is_surrogate(v)) return false;
        }
        for (std::size_t i = 0; i < digits.size(); i += 4) {
            char32_t v = 0;
            (void)hex_digits(digits.substr(i, 4), v);
            out.push_back(v);
        }
        return true;
    }
    if (c.size() >= 5 && c.size() <= 7 && c[0] == 'u') {
        char32_t v = 0;
        if (!hex_digits(c.substr(1), v) || is_surrogate(v) || v > 0x10FFFF) return false;
        out.push_back(v);
        return true;
    }
    return false;
}

// The combining mark a spacing accent stands for; 0 for anything else.
// The combining marks stand for themselves.
constexpr char32_t combining_mark(char32_t accent) {
    if (accent >= 0x0300 && accent <= 0x036F) return accent;
    switch (accent) {
        case 0x0060: return 0x0300;  // grave
        case 0x00B4: return 0x0301;  // acute
        case 0x005E:                 // ASCII circumflex
        case 0x02C6: return 0x0302;  // circumflex
        case 0x007E:                 // ASCII tilde
        case 0x02DC: return 0x0303;  // tilde
        case 0x00AF: return 0x0304;  // macron
        case 0x02D8: return 0x0306;  // breve
        case 0x02D9: return 0x0307;  // dot above
        case 0x00A8: return 0x0308;  // dieresis
        case 0x02DA: return 0x030A;  // ring
        case 0x02DD: return 0x030B;  // double acute
        case 0x02C7: return 0x030C;  // caron
        case 0x00B8: return 0x0327;  // cedilla
        case 0x02DB: return 0x0328;  // ogonek
        default: return 0;
    }
}

struct named_encoding {
    std::string_view name;
    base_encoding e;
};

constexpr std::array<named_encoding, 4> encoding_names = {{
    {"StandardEncoding", base_encoding::standard},
    {"WinAnsiEncoding", base_encoding::winansi},
    {"MacRomanEncoding", base_encoding::macroman},
    {"MacExpertEncoding", base_encoding::macexpert},
}};

}  // namespace

std::string_view encoding_glyph(base_encoding e, unsigned char c) {
    return encoding_table_glyph(static_cast<std::size_t>(e), c);
}

bool base_encoding_named(std::string_view name, base_encoding& e) {
    for (const named_encoding& n : encoding_names) {
        if (n.name == name) {
            e = n.e;
            return true;
        }
    }
    return false;
}

// Format notes:
// - A period starts a suffix that only tells variants apart ("a.sc" is a
//   small-capital a, "A.swash" a swash A): the text is that of the part
//   before the first period.  ".notdef", all suffix, has no text.
// - An underscore joins the components of a ligature ("f_f_i"), each mapped
//   on its own and in turn; one unknown component makes the whole name
//   unknown, so no partial text is appended.
// - Names producers make up by number ("g123", "glyph12", "37") are in no
//   table and follow no convention: they have no text.
bool glyph_unicode(std::string_view name, std::u32string& out) {
    name = name.substr(0, name.find('.'));
    if (name.empty()) return false;
    const std::size_t kept = out.size();
    try {
        while (true) {
            const std::size_t cut = name.find('_');
            if (!component_unicode(name.substr(0, cut), out)) {
                out.resize(kept);
                return false;
            }
            if (cut == std::string_view::npos) return true;
            name.remove_prefix(cut + 1);
        }
    } catch (const std::bad_alloc&) {
        out.resize(kept);
        return false;
    }
}

// U+FB05, the long-s t ligature, gives "st": the long s is a letter form
// of s, and text set without the ligature has a plain s there.
bool ligature_letters(char32_t cp, std::u32string& out) {
    std::u32string_view letters;
    switch (cp) {
        case 0xFB00: letters = U"ff"; break;
        case 0xFB01: letters = U"fi"; break;
        case 0xFB02: letters = U"fl"; break;
        case 0xFB03: letters = U"ffi"; break;
        case 0xFB04: letters = U"ffl"; break;
        case 0xFB05:
        case 0xFB06: letters = U"st"; break;
        default: return false;
    }
    try {
        out.append(letters);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

char32_t compose_accent(char32_t base, char32_t accent) {
    const char32_t mark = combining_mark(accent);
    return mark == 0 ? 0 : composed_letter(base, mark);
}

bool is_accent(char32_t cp) { return combining_mark(cp) != 0; }

}  // namespace tessary
