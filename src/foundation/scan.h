// Positional scanners over raw PDF bytes.
//
// There is no parsed object model: every question about a file is answered
// by searching its bytes.  These are the pieces those searches are made of.
// Each takes the text as a string_view (its size is the range end) and a
// signed 64-bit position; none reads at or past the end of the view, none
// allocates (dict_text_at returns its copy), none touches global state.
//
// The byte classes live here too, in two tables, because the readers of the
// library classify bytes in one of two ways that disagree on NUL and VT:
//
// - byte_class, the POSIX locale's classes whatever the host's locale: white
//   space is exactly the six bytes 09 0A 0B 0C 0D 20, digits 0-9,
//   alphanumerics A-Z a-z 0-9; NUL and every byte from 0x80 up are none of
//   these.  The scanners below, the content-stream tokenizer and every
//   other positional search classify with it, in both readings: the basic
//   reading is defined by these classes, so there VT is white space and
//   NUL a plain byte.
// - pdf_class, the PDF format's own classes: white space is 00 09 0A 0C 0D
//   20 (NUL is white space, VT is not) and the delimiters are ( ) < > [ ]
//   { } / %.  The readers that take a value or a token as the format
//   defines it use it: the object reader (document/value), the CMap reader
//   and the tokenizer of Type 1 font programs, whose PostScript has the
//   same white space and delimiters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// The POSIX locale's classes, as bits of byte_class.
namespace cls {
inline constexpr std::uint8_t ws = 1;     // white space
inline constexpr std::uint8_t digit = 2;  // 0-9
inline constexpr std::uint8_t alpha = 4;  // A-Z a-z
inline constexpr std::uint8_t term = 8;   // ends a name in find_name
}  // namespace cls

inline constexpr std::array<std::uint8_t, 256> byte_class = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) t[c] = cls::ws | cls::term;
    for (int c = '0'; c <= '9'; ++c) t[c] = cls::digit;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = cls::alpha;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = cls::alpha;
    for (char c : std::string_view("(/<>[]{}%")) t[static_cast<unsigned char>(c)] |= cls::term;
    return t;
}();

constexpr bool is_ws(unsigned char c) { return byte_class[c] & cls::ws; }
constexpr bool is_digit(unsigned char c) { return byte_class[c] & cls::digit; }
constexpr bool is_alpha(unsigned char c) { return byte_class[c] & cls::alpha; }
constexpr bool is_alnum(unsigned char c) { return byte_class[c] & (cls::digit | cls::alpha); }
constexpr bool is_name_term(unsigned char c) { return byte_class[c] & cls::term; }

// The PDF format's classes, as values of pdf_class; a byte that is neither
// white space nor a delimiter is a regular byte, the stuff of numbers,
// keywords and names.
namespace pdf_cls {
inline constexpr std::uint8_t regular = 0;
inline constexpr std::uint8_t white = 1;
inline constexpr std::uint8_t delim = 2;
}  // namespace pdf_cls

inline constexpr std::array<std::uint8_t, 256> pdf_class = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] = pdf_cls::white;
    for (char c : std::string_view("()<>[]{}/%")) t[static_cast<unsigned char>(c)] = pdf_cls::delim;
    return t;
}();

constexpr bool is_pdf_white(unsigned char c) { return pdf_class[c] == pdf_cls::white; }
constexpr bool is_pdf_delim(unsigned char c) { return pdf_class[c] == pdf_cls::delim; }
constexpr bool is_pdf_regular(unsigned char c) { return pdf_class[c] == pdf_cls::regular; }

// The value of a hexadecimal digit (either case), or -1 for any other byte.
constexpr int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the hexadecimal string whose "<" is at pos, handing each of its
// bytes to put (a callable taking an unsigned char); returns the position
// after its ">", or the end of the text when it has none.  Every byte that
// is no hex digit is skipped, and an odd last digit is the high half of one
// more byte: «<4x1>» is "A", «<414>» is "A@".  Both the value reader and
// the content interpreter read strings with it.
template <class Put>
std::int64_t hex_string_decode(std::string_view s, std::int64_t pos, Put&& put) {
    const auto n = static_cast<std::int64_t>(s.size());
    int high = -1;
    for (std::int64_t i = pos + 1; i < n;) {
        const auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i++)]);
        if (c == '>') {
            if (high >= 0) put(static_cast<unsigned char>(high << 4));
            return i;
        }
        const int v = hex_digit(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            put(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) put(static_cast<unsigned char>(high << 4));
    return n;
}

// The object number of an indirect reference (> 0), or -1 for none.
using obj_ref = std::int64_t;

// Byte at i as unsigned; callers check the range first.
inline unsigned char at(std::string_view s, std::int64_t i) {
    return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
}
inline std::int64_t slen(std::string_view s) { return static_cast<std::int64_t>(s.size()); }

// Skips white space from pos; returns the first other position (or the end).
std::int64_t skip_ws(std::string_view s, std::int64_t pos);

// 1 when kw stands at pos as a whole word: neither the byte before nor the
// byte after is alphanumeric or '_' (the range ends count as boundaries).
int kw_at(std::string_view s, std::int64_t pos, std::string_view kw);

// First position >= max(start, 0) where kw_at holds; -1 if none.
std::int64_t find_kw(std::string_view s, std::int64_t start, std::string_view kw);

// Position of the slash of the first name "/name" in [start, min(n, end))
// followed by a name terminator or by the range end; -1 if none.
std::int64_t find_name(std::string_view s, std::int64_t start, std::int64_t end, std::string_view name);

// A copy of the dictionary "<<...>>" that starts at pos, from "<<" to its
// matching ">>" (nested dictionaries and literal strings respected); none
// when pos holds no "<<", the dictionary is not closed before the end, or
// memory runs out.
std::optional<std::string> dict_text_at(std::string_view s, std::int64_t pos);

// Extent of that dictionary without copying: the position one past its
// closing ">>", or -1.
std::int64_t dict_end_at(std::string_view s, std::int64_t pos);

// Position of the keyword "stream" that follows the first dictionary at or
// after pos, or -1.
std::int64_t dict_stream_kw(std::string_view s, std::int64_t pos);

// Optional sign, digits; -1 (pos unchanged) when there is no number.
// Overflow wraps (two's complement), it is not detected.
std::int64_t parse_int_at(std::string_view s, std::int64_t& pos);

// "N G R" with N > 0 and G >= 0: N, else -1.  pos is not advanced.
obj_ref parse_ref_at(std::string_view s, std::int64_t pos);

// A real number without exponent; 0.0 with pos unchanged on failure.
double parse_double_at(std::string_view s, std::int64_t& pos);

// Four numbers a b c d, stored as x = min(a,c), y = min(b,d), w = |c-a|,
// h = |d-b|; the outputs are written only when four numbers were read.
void parse_box(std::string_view s, std::int64_t pos, double& x, double& y, double& w, double& h);

// Unsigned digits after white space; -1 (pos unchanged) when none.
std::int64_t read_int_adv(std::string_view s, std::int64_t& pos);

}  // namespace tessary
