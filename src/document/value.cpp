// The reader of PDF direct objects: a recursive descent over the text that
// builds a pdf_value tree, with the depth bounded and every allocation
// failure turned into a failed call at the entry point.
//
// The reader never looks at or past the end of the text: every byte access
// is preceded by a position check, and the scanners that skip a string,
// a comment or a too-deep container stop at the end.  Each value and each
// skipped token consumes at least one byte, so every loop makes progress.
#include "document/value.h"

#include <array>
#include <charconv>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "foundation/scan.h"

namespace tessary {
namespace {

using off = std::int64_t;  // a position in the text

inline off size_of(std::string_view s) { return static_cast<off>(s.size()); }
inline unsigned char byte_at(std::string_view s, off i) { return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]); }

// True when a token ends at i: the end of the text, white space or a
// delimiter.
bool token_ends(std::string_view s, off i) { return i >= size_of(s) || !is_pdf_regular(byte_at(s, i)); }

// The position after the run of regular bytes at i (i itself when none).
off regular_end(std::string_view s, off i) {
    const off n = size_of(s);
    while (i < n && is_pdf_regular(byte_at(s, i))) ++i;
    return i;
}

// Skips white space and comments from i; returns the first other position
// or the end.  A comment ends at CR or LF, which is then skipped as white
// space.
off skip_blank(std::string_view s, off i) {
    const off n = size_of(s);
    while (i < n) {
        const unsigned char c = byte_at(s, i);
        if (is_pdf_white(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && byte_at(s, i) != '\n' && byte_at(s, i) != '\r') ++i;
        } else {
            break;
        }
    }
    return i;
}

// True when the whole token at i is the word w.  Only the length of w is
// looked at, however long the token.
bool word_at(std::string_view s, off i, std::string_view w) {
    if (i < 0 || i > size_of(s)) return false;
    return s.substr(static_cast<std::size_t>(i)).starts_with(w) && token_ends(s, i + size_of(w));
}

// True when the token at i is a keyword that frames objects in a file and
// so can never be inside a value.
bool at_frame_keyword(std::string_view s, off i) {
    // Most elements start with another byte: one test rules them out.
    if (i >= size_of(s)) return false;
    const unsigned char c = byte_at(s, i);
    if (c != 'o' && c != 'e' && c != 's') return false;
    return word_at(s, i, "obj") || word_at(s, i, "endobj") || word_at(s, i, "stream") || word_at(s, i, "endstream");
}

bool at_dict_close(std::string_view s, off i) {
    return i + 1 < size_of(s) && byte_at(s, i) == '>' && byte_at(s, i + 1) == '>';
}

// Reads (out != nullptr) or skips the literal string whose "(" is at i;
// returns the position after its closing ")" or the end of the text.
//
// Format notes:
// - An unescaped "(" opens a nested pair that is part of the string; only
//   the ")" that balances the first "(" ends it.
// - After a backslash, CR LF, CR or LF is a line continuation and yields
//   nothing; an unescaped CR LF or CR yields one LF.
// - Octal escapes take one to three digits 0-7; "\0053" is byte 5 then "3".
off read_literal(std::string_view s, off i, std::string* out) {
    const off n = size_of(s);
    off open = 1;
    auto put = [out](unsigned char c) {
        if (out) out->push_back(static_cast<char>(c));
    };
    ++i;
    while (i < n) {
        const unsigned char c = byte_at(s, i++);
        if (c == '\\') {
            if (i >= n) break;
            const unsigned char e = byte_at(s, i++);
            switch (e) {
                case 'n': put('\n'); break;
                case 'r': put('\r'); break;
                case 't': put('\t'); break;
                case 'b': put('\b'); break;
                case 'f': put('\f'); break;
                case '\r':
                    if (i < n && byte_at(s, i) == '\n') ++i;
                    break;
                case '\n': break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned v = e - '0';
                        for (int k = 1; k < 3 && i < n && byte_at(s, i) >= '0' && byte_at(s, i) <= '7'; ++k)
                            v = v * 8 + (byte_at(s, i++) - '0');
                        put(static_cast<unsigned char>(v & 0xFF));
                    } else {
                        put(e);  // \( \) \\ and the dropped backslash before any other byte
                    }
            }
        } else if (c == '(') {
            ++open;
            put(c);
        } else if (c == ')') {
            if (--open == 0) return i;
            put(c);
        } else if (c == '\r') {
            if (i < n && byte_at(s, i) == '\n') ++i;
            put('\n');
        } else {
            put(c);
        }
    }
    return n;
}

// Reads (out != nullptr) or skips the hexadecimal string whose "<" is at i;
// returns the position after its ">" or the end of the text.
off read_hex(std::string_view s, off i, std::string* out) {
    if (!out) return hex_string_decode(s, i, [](unsigned char) {});
    return hex_string_decode(s, i, [out](unsigned char b) { out->push_back(static_cast<char>(b)); });
}

// The name reader behind pdf_read_name; throws std::bad_alloc.
off read_name(std::string_view s, off i, std::string& out) {
    const off n = size_of(s);
    out.clear();
    for (++i; i < n && is_pdf_regular(byte_at(s, i)); ++i) {
        const unsigned char c = byte_at(s, i);
        if (c == '#' && i + 2 < n && hex_digit(byte_at(s, i + 1)) >= 0 && hex_digit(byte_at(s, i + 2)) >= 0) {
            out.push_back(static_cast<char>(hex_digit(byte_at(s, i + 1)) << 4 | hex_digit(byte_at(s, i + 2))));
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return i;
}

// Skips the array or dictionary at i that is nested too deep to be read,
// without recursion: returns the position after the closer that balances
// its opener, the position of a framing keyword, or the end.  Brackets and
// double angle brackets are counted together, as the reader lets either
// close the other's container.
off skip_container(std::string_view s, off i) {
    const off n = size_of(s);
    off level = 0;
    while (i < n) {
        const unsigned char c = byte_at(s, i);
        if (c == '(') {
            i = read_literal(s, i, nullptr);
        } else if (c == '<' && i + 1 < n && byte_at(s, i + 1) == '<') {
            ++level;
            i += 2;
        } else if (c == '<') {
            i = read_hex(s, i, nullptr);
        } else if (c == '[') {
            ++level;
            ++i;
        } else if (c == ']' || at_dict_close(s, i)) {
            i += c == ']' ? 1 : 2;
            if (--level <= 0) return i;
        } else if (c == '%') {
            i = skip_blank(s, i);
        } else if (is_pdf_regular(c)) {
            if (at_frame_keyword(s, i)) return i;
            i = regular_end(s, i);
        } else {
            ++i;
        }
    }
    return n;
}

// A number token at i: its end, and its value as an integer when it is one
// that fits 64 bits, else as a real.
struct number {
    off end = -1;  // -1: no number at i
    bool is_integer = false;
    std::int64_t integer = 0;
    double real = 0;
};

// Reads the number at i (see the notes at pdf_parse); end == -1 when no
// number starts there.
number read_number(std::string_view s, off i) {
    const off n = size_of(s);
    number r;
    bool negative = false;
    if (i < n && (byte_at(s, i) == '+' || byte_at(s, i) == '-')) negative = byte_at(s, i++) == '-';
    const off first = i;
    off digits = 0;
    bool dot = false;
    for (; i < n; ++i) {
        const unsigned char c = byte_at(s, i);
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return r;
    r.end = i;
    const std::string_view body = s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(i - first));
    if (!dot) {
        // The magnitude of an int64 reaches 2^63 on the negative side only.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        std::uint64_t m = 0;
        bool fits = true;
        for (char c : body) {
            const unsigned d = static_cast<unsigned>(c - '0');
            if (m > (limit - d) / 10) {
                fits = false;
                break;
            }
            m = m * 10 + d;
        }
        if (fits) {
            r.is_integer = true;
            r.integer = negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
            return r;
        }
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one shows in the digits
        // before the point.
        bool large = false;
        for (char c : body) {
            if (c == '.') break;
            if (c != '0') large = true;
        }
        v = large ? std::numeric_limits<double>::max() : 0.0;
    } else if (ec != std::errc{}) {
        v = 0;
    }
    r.real = negative ? -v : v;
    return r;
}

// The depth-bounded reader; throws std::bad_alloc.
struct reader {
    std::string_view s;
    off n;

    // Skips one token that is no value at i (which holds no white space):
    // a run of regular bytes, or a single delimiter byte.
    off skip_token(off i) const {
        const off end = regular_end(s, i);
        return end > i ? end : i + 1;
    }

    // Reads the value at i (no white space before it) with `room` levels of
    // nesting left; true with i moved past it, or false with i unchanged.
    bool value(off& i, pdf_value& out, int room) {
        if (i >= n) return false;
        const unsigned char c = byte_at(s, i);
        if (c == '/') {
            out.k = pdf_value::kind::name;
            i = read_name(s, i, out.bytes);
            return true;
        }
        if (c == '(') {
            out.k = pdf_value::kind::string;
            i = read_literal(s, i, &out.bytes);
            return true;
        }
        const bool dict = at_dict_open(i);
        if (c == '<' && !dict) {
            out.k = pdf_value::kind::string;
            i = read_hex(s, i, &out.bytes);
            return true;
        }
        if (c == '[' || dict) {
            if (room <= 0) {
                i = skip_container(s, i);
                return true;
            }
            return dict ? dictionary(i, out, room - 1) : array(i, out, room - 1);
        }
        if (!is_pdf_regular(c)) return false;
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return numeric(i, out);
        for (std::string_view w : {"true", "false", "null"}) {
            if (!word_at(s, i, w)) continue;
            out.k = w == "null" ? pdf_value::kind::null : pdf_value::kind::boolean;
            out.boolean = w == "true";
            i += size_of(w);
            return true;
        }
        return false;
    }

    bool at_dict_open(off i) const { return i + 1 < n && byte_at(s, i) == '<' && byte_at(s, i + 1) == '<'; }

    // A number, or the reference "N G R" that starts with it.
    bool numeric(off& i, pdf_value& out) const {
        const number a = read_number(s, i);
        if (a.end < 0) return false;
        if (a.is_integer && a.integer > 0 && token_ends(s, a.end)) {
            const off g_at = skip_blank(s, a.end);
            const number g = read_number(s, g_at);
            if (g.end > g_at && g.is_integer && g.integer >= 0 && token_ends(s, g.end)) {
                const off r_at = skip_blank(s, g.end);
                if (r_at < n && byte_at(s, r_at) == 'R' && token_ends(s, r_at + 1)) {
                    out.k = pdf_value::kind::ref;
                    out.integer = a.integer;
                    out.gen = g.integer;
                    i = r_at + 1;
                    return true;
                }
            }
        }
        if (a.is_integer) {
            out.k = pdf_value::kind::integer;
            out.integer = a.integer;
        } else {
            out.k = pdf_value::kind::real;
            out.real = a.real;
        }
        i = a.end;
        return true;
    }

    // The array whose "[" is at i; its elements get `room` levels.
    bool array(off& i, pdf_value& out, int room) {
        out.k = pdf_value::kind::array;
        off p = i + 1;
        for (;;) {
            p = skip_blank(s, p);
            if (p >= n) break;
            if (byte_at(s, p) == ']') {
                ++p;
                break;
            }
            if (at_dict_close(s, p) || at_frame_keyword(s, p)) break;
            pdf_value item;
            if (value(p, item, room)) {
                out.items.push_back(std::move(item));
            } else {
                p = skip_token(p);
            }
        }
        i = p;
        return true;
    }

    // The dictionary whose "<<" is at i; its values get `room` levels.
    bool dictionary(off& i, pdf_value& out, int room) {
        out.k = pdf_value::kind::dict;
        // Most dictionaries have a few entries: room for them at once
        // saves the vector's first reallocations.
        out.entries.reserve(8);
        off p = i + 2;
        for (;;) {
            p = skip_blank(s, p);
            if (p >= n) break;
            if (at_dict_close(s, p)) {
                p += 2;
                break;
            }
            if (byte_at(s, p) == ']' || at_frame_keyword(s, p)) break;
            if (byte_at(s, p) != '/') {
                // Not a key: one item goes, and the next one is tried as a key.
                pdf_value junk;
                if (!value(p, junk, room)) p = skip_token(p);
                continue;
            }
            pdf_entry e;
            const off v = skip_blank(s, read_name(s, p, e.key));
            if (v >= n || at_dict_close(s, v) || byte_at(s, v) == ']' || at_frame_keyword(s, v)) {
                p = v;  // a key without a value: dropped, the closer is seen next
                continue;
            }
            p = v;
            if (value(p, e.value, room)) {
                out.entries.push_back(std::move(e));
            } else {
                p = skip_token(p);
            }
        }
        i = p;
        return true;
    }
};

}  // namespace

bool pdf_parse(std::string_view text, std::int64_t& pos, pdf_value& out, int depth) {
    out = pdf_value{};
    if (pos < 0 || pos >= size_of(text)) return false;
    if (depth < 0) depth = 0;
    if (depth > pdf_max_depth) depth = pdf_max_depth;
    try {
        reader r{text, size_of(text)};
        off p = skip_blank(text, pos);
        if (!r.value(p, out, depth)) {
            out = pdf_value{};
            return false;
        }
        pos = p;
        return true;
    } catch (const std::bad_alloc&) {
        out = pdf_value{};
        return false;
    }
}

const pdf_value* pdf_get(const pdf_value& dict, std::string_view key) {
    if (dict.k != pdf_value::kind::dict) return nullptr;
    for (const pdf_entry& e : dict.entries)
        if (e.key == key) return &e.value;
    return nullptr;
}

bool pdf_number(const pdf_value& v, double& out) {
    if (v.k == pdf_value::kind::integer) {
        out = static_cast<double>(v.integer);
        return true;
    }
    if (v.k == pdf_value::kind::real) {
        out = v.real;
        return true;
    }
    return false;
}

std::int64_t pdf_skip_blank(std::string_view text, std::int64_t pos) {
    if (pos < 0) pos = 0;
    return pos >= size_of(text) ? pos : skip_blank(text, pos);
}

std::int64_t pdf_read_name(std::string_view text, std::int64_t pos, std::string& out) {
    if (pos < 0 || pos >= size_of(text) || byte_at(text, pos) != '/') {
        out.clear();
        return pos;
    }
    try {
        return read_name(text, pos, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return regular_end(text, pos + 1);
    }
}

void pdf_write(const pdf_value& v, std::string& out) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto put_name = [&](std::string_view name) {
        out += '/';
        for (const unsigned char c : name) {
            if (c > 0x20 && c < 0x7F && c != '#' && is_pdf_regular(c)) {
                out += static_cast<char>(c);
            } else {
                out += '#';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    switch (v.k) {
        case pdf_value::kind::none:
        case pdf_value::kind::null:
            out += "null";
            break;
        case pdf_value::kind::boolean:
            out += v.boolean ? "true" : "false";
            break;
        case pdf_value::kind::integer:
            out += std::to_string(v.integer);
            break;
        case pdf_value::kind::real: {
            std::array<char, 400> text{};
            const auto r = std::to_chars(text.data(), text.data() + text.size(), v.real, std::chars_format::fixed);
            out.append(text.data(), r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
            if (r.ec != std::errc()) out += '0';
            break;
        }
        case pdf_value::kind::string:
            out += '<';
            for (const unsigned char c : v.bytes) {
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            out += '>';
            break;
        case pdf_value::kind::name:
            put_name(v.bytes);
            break;
        case pdf_value::kind::array:
            out += '[';
            for (std::size_t k = 0; k < v.items.size(); ++k) {
                if (k) out += ' ';
                pdf_write(v.items[k], out);
            }
            out += ']';
            break;
        case pdf_value::kind::dict:
            out += "<<";
            for (const pdf_entry& e : v.entries) {
                put_name(e.key);
                out += ' ';
                pdf_write(e.value, out);
            }
            out += ">>";
            break;
        case pdf_value::kind::ref:
            out += std::to_string(v.integer) + ' ' + std::to_string(v.gen) + " R";
            break;
    }
}

}  // namespace tessary
