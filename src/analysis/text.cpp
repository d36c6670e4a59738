// Text strings and word assembly.
//
// The two string syntaxes of a content stream are decoded into raw bytes;
// every shown byte is then one glyph.  Its width comes from the current
// font's standard-font table, its position from the text matrix and the
// advance accumulated since the matrix was set, and its character from the
// byte itself (code page 1252 for 0x80-0x9F when the font names a base
// font, Latin-1 otherwise).  Glyphs gather into words, which white space
// and a few interpreter events end.
//
// Format notes:
//   - A literal string nests balanced parentheses; "\" escapes one byte,
//     and "\ddd" is an octal code of one to three digits, taken mod 256.
//   - A hexadecimal string ignores every non-digit byte; an odd final digit
//     is the high half of one more byte.
//   - Only single-byte codes are understood: a NUL is a glyph like any other
//     but cuts the word's text where it stands.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/analysis.h"
#include "foundation/scan.h"

namespace tessary {

namespace {

// Collects bytes and hands them to a buf in blocks, so a long string costs
// a handful of appends rather than one per byte.
class byte_sink {
public:
    explicit byte_sink(buf& out) : out_(out) {}
    ~byte_sink() { flush(); }
    byte_sink(const byte_sink&) = delete;
    byte_sink& operator=(const byte_sink&) = delete;

    void put(unsigned char c) {
        if (n_ == block_.size()) flush();
        block_[n_++] = static_cast<char>(c);
    }
    void put(std::string_view run) {
        flush();
        buf_bytes(out_, run);
    }
    void flush() {
        if (n_) buf_bytes(out_, block_.data(), n_);
        n_ = 0;
    }

private:
    buf& out_;
    std::array<char, 256> block_{};
    std::size_t n_ = 0;
};

constexpr bool is_octal(unsigned char c) { return c >= '0' && c <= '7'; }

// The bytes shown as one glyph of one byte of text: below 0x80 and not
// white space; plain_text_glyph leaves out the NUL too, which cuts a word's
// text.
constexpr std::array<bool, 256> plain_glyph = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = !is_ws(static_cast<unsigned char>(c));
    return t;
}();
constexpr std::array<bool, 256> plain_text_glyph = [] {
    std::array<bool, 256> t = plain_glyph;
    t[0] = false;
    return t;
}();

// The characters code page 1252 assigns to 0x80-0x9F; the five codes it
// leaves unassigned keep their own value.
constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Appends n bytes to b; the same as buf_bytes, with the common case of
// room to spare done here without a call.
inline void put_bytes(buf& b, const char* p, std::uint64_t n) {
    if (b.data && b.cap - b.len > n) {
        std::memcpy(b.data + b.len, p, n);
        b.len += n;
        b.data[b.len] = '\0';
    } else {
        buf_bytes(b, p, n);
    }
}

// One to three bytes: every code point here is below 0x10000.
void append_utf8(buf& b, char32_t cp) {
    char u[3];
    std::uint64_t n;
    if (cp < 0x80) {
        u[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        u[0] = static_cast<char>(0xC0 | (cp >> 6));
        u[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else {
        u[0] = static_cast<char>(0xE0 | (cp >> 12));
        u[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    }
    put_bytes(b, u, n);
}

}  // namespace

void parse_literal_string(std::string_view s, std::int64_t pos, buf& out, std::int64_t* end) {
    const std::int64_t n = slen(s);
    std::int64_t i = pos + 1;
    int depth = 1;
    byte_sink sink(out);
    while (i < n && depth > 0) {
        const unsigned char c = at(s, i);
        if (c == '\\') {
            if (i + 1 >= n) break;  // a trailing backslash is left where it is
            const unsigned char e = at(s, i + 1);
            i += 2;
            switch (e) {
                case 'n': sink.put('\n'); break;
                case 'r': sink.put('\r'); break;
                case 't': sink.put('\t'); break;
                case 'b': sink.put('\b'); break;
                case 'f': sink.put('\f'); break;
                default:
                    if (is_octal(e)) {
                        unsigned value = e - '0';
                        for (int k = 0; k < 2 && i < n && is_octal(at(s, i)); ++k)
                            value = value * 8 + (at(s, i++) - '0');
                        sink.put(static_cast<unsigned char>(value & 0xFF));
                    } else {
                        sink.put(e);  // ( ) \ and every other byte stand for themselves
                    }
            }
        } else if (c == '(') {
            ++depth;
            sink.put(c);
            ++i;
        } else if (c == ')') {
            ++i;
            if (--depth > 0) sink.put(c);
        } else {
            // A run of plain bytes goes over in one piece.
            const std::int64_t j = literal_run_end(s, i + 1, n);
            sink.put(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i)));
            i = j;
        }
    }
    *end = i;
}

void parse_hex_string(std::string_view s, std::int64_t pos, buf& out, std::int64_t* end) {
    byte_sink sink(out);
    *end = hex_string_decode(s, pos, [&sink](unsigned char b) { sink.put(b); });
}

namespace {

// The advance of every byte for the current font and size, kept in the
// interp and recomputed only when the widths or the size change; each entry
// is computed exactly as it would be for the byte alone.
const double* advances(interp& in, const std::int16_t* widths, double size) {
    advance_cache& c = in.advance;
    if (!c.valid || c.widths != widths || std::bit_cast<std::uint64_t>(c.size) != std::bit_cast<std::uint64_t>(size)) {
        for (int b = 0; b < 256; ++b) {
            const double width = widths ? widths[b] / 1000.0 : 0.5;
            c.of[b] = width * size;
        }
        c.widths = widths;
        c.size = size;
        c.valid = true;
    }
    return c.of;
}

}  // namespace

namespace {

// Shows a string.  Without `positions` only the text is built: the word
// boxes are the one thing positions feed, so a pass that collects no words
// leaves the arithmetic out and ends the same words with the same text.
template <bool positions>
void show(interp& in, std::string_view bytes) {
    const font* f = in.cur_font;
    const double* advance_of = positions ? advances(in, f ? f->widths : nullptr, in.font_size) : nullptr;
    const bool high_1252 = f && f->has_base_font == 1;
    // The text matrix does not change while a string is shown, and the
    // word state is written back before every word end.
    const double ta = in.tm.a, tb = in.tm.b, te = in.tm.e, tf = in.tm.f;
    double tx = in.tx;
    bool open = in.word_open != 0;
    double start_x = in.word_start_x, start_y = in.word_start_y, end_x = in.word_end_x;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t k = 0;
    while (k < n) {
        if constexpr (!positions) {
            // With no word open, words of plain glyphs each followed by one
            // space go to the page text as they stand: ending each word
            // would append exactly its bytes and that space.
            if (!open) {
                const std::size_t from = k;
                for (;;) {
                    std::size_t r = k;
                    while (r < n && plain_text_glyph[p[r]]) ++r;
                    if (r == k || r == n || p[r] != ' ') break;
                    k = r + 1;
                }
                if (k > from) put_bytes(in.page_text, reinterpret_cast<const char*>(p + from), k - from);
                if (k == n) break;
            }
        }
        const unsigned char b = p[k];
        if (is_ws(b)) {
            in.word_open = open;
            in.word_start_x = start_x;
            in.word_start_y = start_y;
            in.word_end_x = end_x;
            interp_flush_word(in);
            open = false;
            if (b == '\n' || b == '\r') put_bytes(in.page_text, "\n", 1);
            if constexpr (positions) tx += advance_of[b];
            ++k;
            continue;
        }
        if (!open) {
            open = true;
            if constexpr (positions) {
                start_x = ta * tx + te;
                start_y = tb * tx + tf;
            }
        }
        if (b >= 0x80) {
            char32_t cp = b;
            if (high_1252 && b <= 0x9F) cp = cp1252_high[b - 0x80];
            append_utf8(in.word_buf, cp);
            if constexpr (positions) {
                end_x = (ta * tx + te) + advance_of[b];
                tx += advance_of[b];
            }
            ++k;
            continue;
        }
        // A run of single-byte glyphs: their bytes are the word's text, and
        // only the last one's position sets the word's end.
        const std::size_t from = k;
        if constexpr (positions) {
            double before_last = tx, last = 0;
            do {
                last = advance_of[p[k]];
                before_last = tx;
                tx += last;
                ++k;
            } while (k < n && plain_glyph[p[k]]);
            end_x = (ta * before_last + te) + last;
        } else {
            do ++k;
            while (k < n && plain_glyph[p[k]]);
        }
        put_bytes(in.word_buf, reinterpret_cast<const char*>(p + from), k - from);
    }
    in.tx = tx;
    in.word_open = open;
    in.word_start_x = start_x;
    in.word_start_y = start_y;
    in.word_end_x = end_x;
}

}  // namespace

void interp_emit_string(interp& in, std::string_view bytes) {
    if (in.collect_words)
        show<true>(in, bytes);
    else
        show<false>(in, bytes);
}

void interp_flush_word(interp& in) {
    if (in.word_open && in.word_buf.len > 0 && in.word_buf.data) {
        // The word's text stops at its first NUL byte.
        std::size_t len = 0;  // words are short: a plain scan beats a call
        while (len < in.word_buf.len && in.word_buf.data[len] != '\0') ++len;
        const std::string_view text(in.word_buf.data, len);
        if (in.collect_words) {
            try {
                if (!reserve_doubling(in.words, 128)) throw std::bad_alloc();
                word& w = in.words.emplace_back();
                try {
                    w.text.assign(text);
                } catch (...) {
                    in.words.pop_back();
                    throw;
                }
                w.x = in.word_start_x < in.word_end_x ? in.word_start_x : in.word_end_x;
                w.y = in.word_start_y - 0.2 * in.font_size;
                w.w = std::fabs(in.word_end_x - in.word_start_x);
                w.h = 1.1 * in.font_size;
                w.font_size = in.font_size;
            } catch (const std::bad_alloc&) {
                // The word is dropped; its text still enters the page text.
            } catch (const std::length_error&) {
            }
        }
        put_bytes(in.page_text, text.data(), text.size());
        put_bytes(in.page_text, " ", 1);
        in.word_buf.len = 0;
        in.word_buf.data[0] = '\0';
    }
    in.word_open = 0;
}

}  // namespace tessary
