// Simple-font codes and glyph names into Unicode text: the predefined
// encodings, the glyph-name rules, ligatures and accents drawn as glyphs of
// their own.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// The encodings a simple font can name or be built with.  The last two are
// the built-in encodings of the Symbol and ZapfDingbats fonts; no /Encoding
// name selects them.
enum class base_encoding { standard, winansi, macroman, macexpert, symbol, zapfdingbats };

// The glyph name of code c in a predefined encoding; "" where the encoding
// gives the code no glyph (and for a value outside the enumeration).
std::string_view encoding_glyph(base_encoding e, unsigned char c);

// The encoding named by a PDF name, given without its slash
// ("WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
// "StandardEncoding"); false, e untouched, for any other name.
bool base_encoding_named(std::string_view name, base_encoding& e);

// The Unicode text of a glyph name, appended to out: from the Adobe Glyph
// List, the ZapfDingbats names "a1" .. "a206", or the spellings "uniXXXX"
// (groups of four upper-case hex digits) and "uXXXX" .. "uXXXXXX"; a suffix
// after the first period is dropped and the components of a ligature name
// "a_b_c" are mapped in turn.  False when the name, or any of its
// components, means nothing known (".notdef", "g123"); out is then as it
// was.
bool glyph_unicode(std::string_view name, std::u32string& out);

// The letters of a ligature code point U+FB00 .. U+FB06 (ff fi fl ffi ffl,
// long s t, st), appended to out; false for any other code point.
bool ligature_letters(char32_t cp, std::u32string& out);

// The precomposed letter that `base` with the accent `accent` drawn over or
// under it makes, or 0 when there is none (the caller then keeps both).
// `accent` is a spacing accent (U+00B4 acute, U+0060 grave, U+00A8
// dieresis, U+02C6 and U+005E circumflex, U+02DC and U+007E tilde, U+00B8
// cedilla, U+02C7 caron, U+02D8 breve, U+02DA ring, U+02D9 dot above,
// U+02DD double acute, U+02DB ogonek, U+00AF macron) or a combining mark
// U+0300 .. U+036F.  Bases are the letters A-Z and a-z, and the dotless i
// U+0131, which composes as i does.
char32_t compose_accent(char32_t base, char32_t accent);

// Whether cp is one of the accents compose_accent takes.
bool is_accent(char32_t cp);

}  // namespace tessary
