// PDF direct objects read into values: booleans, numbers, strings, names,
// arrays, dictionaries, null and indirect references.
//
// The byte scanners in scan.h answer one question at a time by searching
// raw text; the full reading of fonts (/Widths, /W, /Differences,
// /DescendantFonts ...) needs the values themselves, nested as they are.
// A value is read from a text by pdf_parse into a small tree of pdf_value
// records that owns copies of its strings.
//
// Lexing follows the PDF byte classes, not those of scan.h: white space is
// NUL, TAB, LF, FF, CR and SPACE (no VT), and the delimiters are
// ( ) < > [ ] { } / %.  A "%" outside a string starts a comment that runs to
// the end of the line; comments separate tokens like white space.
//
// Reading is forgiving and bounded.  Every value consumes at least one byte
// of the text and the tree holds only what was read, so its size grows with
// the text and never with a count found in it; nesting is cut at a depth
// limit; an unterminated string, array or dictionary ends at the end of the
// text with what was read.  No function here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


namespace tessary {

struct pdf_entry;

struct pdf_value {
    enum class kind : std::uint8_t { none, null, boolean, integer, real, string, name, array, dict, ref };
    kind k = kind::none;            // none: nothing could be read (or nested too deep)
    bool boolean = false;
    std::int64_t integer = 0;       // integer; for ref the object number
    std::int64_t gen = 0;           // ref: generation
    double real = 0;                // real (integers are read as numbers through pdf_number)
    std::string bytes;              // string bytes (escapes decoded) or name (without "/", #xx decoded)
    std::vector<pdf_value> items;   // array elements, in order
    std::vector<pdf_entry> entries; // dictionary entries, in the order of the text
};

struct pdf_entry {
    std::string key;  // without "/", #xx decoded
    pdf_value value;
};

// The deepest nesting pdf_parse accepts whatever depth it is given; it
// bounds the recursion of the reader.
inline constexpr int pdf_max_depth = 256;

// Parses the value at pos in text (white space and comments before it
// skipped) into out and moves pos past it.  Returns false, with out.k ==
// none and pos unchanged, when no value starts there: at the end of the
// text, at a closing ")" ">" "]" ">>", at "{" "}", and at a bare keyword
// other than true, false and null (endobj, stream, obj, an "R" that is not
// part of a reference, anything else).  Also false when memory runs out.
//
// "N G R" is a reference only when N > 0 and G >= 0 are integers, each a
// whole token, followed by the whole token R; otherwise N is read as an
// integer alone and the next call reads G.
//
// Arrays and dictionaries nest at most `depth` levels (clamped to 0 ..
// pdf_max_depth): a container deeper than that is read as a none value
// (an element of kind none, or a dictionary entry whose value is none), its
// text is skipped, and reading goes on after it.  When the value at pos is
// itself too deep (depth 0 and an array at pos), the call returns true with
// out.k == none and pos past the skipped text.
//
// Format notes:
// - A number is an optional sign, digits and at most one ".": "4." ".5"
//   "-.002" are numbers.  The number ends where that pattern ends, so
//   "1.2.3" is 1.2 then .3, and "5-3" is 5 then -3.  There is no exponent.
//   An integer beyond 64 bits is read as a real; a real beyond the range of
//   double is read as the largest finite double of its sign.
// - Literal strings keep balanced parentheses; the escapes are \n \r \t \b
//   \f \( \) \\, an octal \d \dd \ddd (taken modulo 256), and a backslash
//   before an end of line, which joins the lines.  A backslash before any
//   other byte is dropped.  An end of line written as CR LF or CR inside
//   the string is read as LF.
// - Hexadecimal strings skip every byte that is not a hex digit; an odd
//   last digit is the high half of its byte.
// - Names: see pdf_read_name.
// - Recovery inside containers: an element that is no value (a bare
//   keyword, a stray ")" ...) is skipped one token at a time.  In a
//   dictionary a key that is not a name is skipped as one item (a whole
//   value if one starts there, else one token), and a key whose value
//   cannot be read is dropped with the token after it.  An array that meets
//   ">>", or a dictionary that meets "]", ends there without consuming it,
//   so the enclosing container can close.  The keywords obj, endobj, stream
//   and endstream end every open container without being consumed: they
//   frame objects and are never inside one.
bool pdf_parse(std::string_view text, std::int64_t& pos, pdf_value& out, int depth = 32);

// The value of key (without "/") in dict; null when dict is no dictionary
// or has no such key.  Keys of a dictionary are meant to be unique; when a
// file repeats one, the first entry is the one returned.
const pdf_value* pdf_get(const pdf_value& dict, std::string_view key);

// An integer or a real as a double in out; false (out unchanged) for any
// other kind.
bool pdf_number(const pdf_value& v, double& out);

// The first position at or after pos (taken as 0 when negative) that is
// neither white space nor part of a comment; pos itself when it is at or
// past the end.  A caller that passes over what is no value steps past the
// blanks with this first, so that a long run of them is not read again at
// every byte.
std::int64_t pdf_skip_blank(std::string_view text, std::int64_t pos);

// Reads the name whose "/" is at pos into out (without the "/") and
// returns the position after it.  The name runs up to white space, a
// delimiter or the end of the text and may be of any length, the empty
// name "/" included; each "#xx" with two hex digits is decoded to one byte,
// and a "#" not followed by two hex digits is kept as it is.  When pos
// holds no "/", out is cleared and pos is returned; when memory runs out,
// out is cleared and the name is still skipped.
std::int64_t pdf_read_name(std::string_view text, std::int64_t pos, std::string& out);

// Appends the text of v to out, such that pdf_parse reads it back as v:
// strings in hexadecimal, names with every byte outside the regular
// printable ones (and "#") as #xx, reals in the shortest fixed-point form
// that reads back as the same double (the format has no exponent), a
// reference as "N G R", and a value of kind none as null.  May throw
// std::bad_alloc.
void pdf_write(const pdf_value& v, std::string& out);

}  // namespace tessary
