// Embedded font programs: the encoding a Type 1 or CFF font carries inside
// itself.  A simple font with no /ToUnicode and no complete /Encoding
// (pdfTeX's Type 1 subsets, Ghostscript's Type1C programs) can only be
// turned from codes into glyph names through the table its program holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// The encoding a font program carries: one glyph name per code.
struct builtin_encoding {
    std::array<std::string, 256> names;  // "" where the program places no glyph at that code
    bool standard = false;  // the program says StandardEncoding: names stays empty and the caller uses that table
};

// Type 1 (/FontFile): reads the /Encoding of the clear-text part, which ends
// at "eexec".  "/Encoding StandardEncoding def" sets out.standard; an array
// of "dup <code> /<name> put" entries fills out.names (codes in decimal or in
// radix form such as 8#101; codes outside 0..255 and /.notdef place
// nothing).  A PFB segment header in front of the text is skipped.  True
// when an /Encoding of either form was read; false when there is none or it
// names some other encoding.  out is started afresh in every case.
bool type1_encoding(std::string_view program, builtin_encoding& out) noexcept;

// CFF (/FontFile3 /Subtype /Type1C, or an OpenType font whose 'CFF ' table
// is looked up in the table directory): the encoding of the first font of
// the Name INDEX, every code that reaches a glyph named through the charset
// and the strings.  A predefined encoding (Standard or Expert) is given by
// names as well, for the codes whose glyph the font has; out.standard stays
// false.  False for a CID-keyed font, which has no encoding, and for data
// that is not a readable CFF: the header, the INDEXes up to the strings, the
// Top DICT, the charset and the encoding must all lie within the data.
// out is started afresh in every case and holds nothing after false.
bool cff_encoding(std::string_view program, builtin_encoding& out) noexcept;

// The fixed tables of the compact font format (cff_tables.cpp).
namespace cff {

constexpr std::size_t standard_string_count = 391;
constexpr std::size_t expert_charset_count = 166;
constexpr std::size_t expert_subset_charset_count = 87;

// The strings SIDs 0..390 stand for.
extern const std::array<std::string_view, standard_string_count> standard_strings;
// Code -> SID of the two predefined encodings (0 where no glyph).
extern const std::array<std::uint16_t, 256> standard_encoding;
extern const std::array<std::uint16_t, 256> expert_encoding;
// GID -> SID of the predefined charsets 1 and 2 (charset 0, ISOAdobe, is
// GID i -> SID i for i up to 228).
extern const std::array<std::uint16_t, expert_charset_count> expert_charset;
extern const std::array<std::uint16_t, expert_subset_charset_count> expert_subset_charset;
constexpr std::uint16_t isoadobe_last_sid = 228;

}  // namespace cff
}  // namespace tessary
