// The generated tables behind encodings.cpp: the Adobe Glyph List
// (glyphlist.cpp, from tools/gen_glyphlist.py) and the encodings, the
// ZapfDingbats names and the accent compositions (encoding_tables.cpp, from
// tools/gen_encodings.py).  Only encodings.cpp uses them.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessary {

// The code points (one to four) the glyph list gives name; empty when the
// list has no such name.  The view points into a constant table.
std::u16string_view glyph_list_unicode(std::string_view name);

// The glyph name of code c in encoding table `table` (in the order of
// base_encoding); "" where the code has none or the table does not exist.
std::string_view encoding_table_glyph(std::size_t table, unsigned char c);

// The Unicode value of a ZapfDingbats glyph name ("a1" .. "a206"); 0 for
// any other name.
char32_t dingbat_unicode(std::string_view name);

// The precomposed letter NFC makes of base (A-Z, a-z, or U+0131 standing
// for i) followed by the combining mark; 0 when there is none.
char32_t composed_letter(char32_t base, char32_t mark);

}  // namespace tessary
