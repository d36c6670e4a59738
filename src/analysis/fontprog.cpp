// Font programs: the encoding a Type 1 or CFF program carries, read so that
// codes of a simple font without /ToUnicode can still be given glyph names.
//
// Only the parts that hold the encoding are read.  Of a Type 1 program that
// is the clear text in front of "eexec", tokenised roughly as PostScript
// does it, because the encoding is a PostScript array built there.  Of a
// CFF program it is the header, the Name, Top DICT and String INDEXes, the
// Top DICT's charset, Encoding and CharStrings entries, the count of the
// CharStrings INDEX, the charset and the encoding; the charstrings and
// subroutines are never looked at.
//
// The input is a font embedded in a file someone else made, so every count
// and offset is checked against the data before it is used, loops run at
// most once per glyph or per input byte, and a glyph name longer than a real
// font would ever write is taken as no name at all: memory stays within 256
// short strings whatever the input says.
#include "analysis/fontprog.h"

#include <new>
#include <optional>
#include <vector>

#include "foundation/scan.h"

namespace tessary {
namespace {

// Longer names than this are not glyph names but damage.
constexpr std::size_t max_name = 255;

// The name a program gives code c, as out.names keeps it: "" for .notdef
// and for anything too long to be a name.
void set_name(builtin_encoding& out, unsigned c, std::string_view name) {
    if (c > 255) return;
    if (name == ".notdef" || name.size() > max_name) name = {};
    out.names[c].assign(name);
}

// ---------------------------------------------------------------- Type 1

struct ps_token {
    enum kind_t { end, word, literal, open_proc, close_proc, other } kind = end;
    std::string_view text;  // a word or a literal name without its slash
};

// A PostScript tokeniser for the clear text of a Type 1 program: words,
// literal names, procedure braces and, as opaque `other` tokens, strings,
// brackets and dictionary marks.  Copying it keeps its place, which is how
// the reader looks ahead.
struct ps_lexer {
    std::string_view s;
    std::size_t pos = 0;

    // next: the token at pos, or `end` past the data.
    //
    // Format notes:
    // - A string (...) nests on balanced parentheses and a backslash takes
    //   the next byte literally, so "(a\)b)" is one string.
    // - "<<" and ">>" are dictionary marks; "<~ ... ~>" is ASCII85 text,
    //   which may contain '>', and "< ... >" hex text.
    // - "//name" is a name to be looked up at once; for an encoding entry it
    //   names a glyph just as "/name" does.
    ps_token next() {
        for (;;) {
            while (pos < s.size() && is_pdf_white(static_cast<unsigned char>(s[pos]))) ++pos;
            if (pos < s.size() && s[pos] == '%') {
                while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r') ++pos;
                continue;
            }
            break;
        }
        if (pos >= s.size()) return {};
        const std::size_t start = pos;
        const char c = s[pos++];
        switch (c) {
            case '(': {
                std::size_t depth = 1;
                while (pos < s.size() && depth > 0) {
                    const char b = s[pos++];
                    if (b == '\\')
                        ++pos;
                    else if (b == '(')
                        ++depth;
                    else if (b == ')')
                        --depth;
                }
                if (pos > s.size()) pos = s.size();
                return {ps_token::other, s.substr(start, pos - start)};
            }
            case '<':
                if (pos < s.size() && s[pos] == '<') {
                    ++pos;
                } else if (pos < s.size() && s[pos] == '~') {
                    const std::size_t e = s.find("~>", pos + 1);
                    pos = e == std::string_view::npos ? s.size() : e + 2;
                } else {
                    const std::size_t e = s.find('>', pos);
                    pos = e == std::string_view::npos ? s.size() : e + 1;
                }
                return {ps_token::other, s.substr(start, pos - start)};
            case '>':
                if (pos < s.size() && s[pos] == '>') ++pos;
                return {ps_token::other, s.substr(start, pos - start)};
            case '{':
                return {ps_token::open_proc, s.substr(start, 1)};
            case '}':
                return {ps_token::close_proc, s.substr(start, 1)};
            case '[':
            case ']':
            case ')':
                return {ps_token::other, s.substr(start, 1)};
            default:
                break;
        }
        const bool literal = c == '/';
        if (literal && pos < s.size() && s[pos] == '/') ++pos;
        const std::size_t text = literal ? pos : start;
        while (pos < s.size() && !is_pdf_white(static_cast<unsigned char>(s[pos])) &&
               !is_pdf_delim(static_cast<unsigned char>(s[pos])))
            ++pos;
        return {literal ? ps_token::literal : ps_token::word, s.substr(text, pos - text)};
    }
};

// ps_integer: the value of an integer word, plain decimal ("65") or radix
// form ("8#101", base 2 to 36); nullopt for anything else and for values
// above 65535, which no code or array size of an encoding reaches.
std::optional<unsigned> ps_integer(std::string_view t) {
    unsigned base = 10;
    const std::size_t hash = t.find('#');
    if (hash != std::string_view::npos) {
        if (hash == 0 || hash > 2) return std::nullopt;
        base = 0;
        for (char ch : t.substr(0, hash)) {
            if (ch < '0' || ch > '9') return std::nullopt;
            base = base * 10 + static_cast<unsigned>(ch - '0');
        }
        if (base < 2 || base > 36) return std::nullopt;
        t.remove_prefix(hash + 1);
    }
    if (t.empty()) return std::nullopt;
    unsigned v = 0;
    for (char ch : t) {
        unsigned d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<unsigned>(ch - '0');
        else if (ch >= 'a' && ch <= 'z')
            d = static_cast<unsigned>(ch - 'a') + 10;
        else if (ch >= 'A' && ch <= 'Z')
            d = static_cast<unsigned>(ch - 'A') + 10;
        else
            return std::nullopt;
        if (d >= base) return std::nullopt;
        v = v * base + d;
        if (v > 65535) return std::nullopt;
    }
    return v;
}

// The clear text of a program: past a PFB segment header when there is one,
// and no longer than that segment says.
std::string_view type1_clear_text(std::string_view p) {
    if (p.size() >= 6 && static_cast<unsigned char>(p[0]) == 0x80 && p[1] == 0x01) {
        const std::uint32_t len = static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 8 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[4])) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[5])) << 24;
        p.remove_prefix(6);
        if (len < p.size()) p = p.substr(0, len);
    }
    return p;
}

bool type1_stop(const ps_token& t) {
    return t.kind == ps_token::end || (t.kind == ps_token::word && t.text == "eexec");
}

// Fills out.names from the entries of an encoding array, read from just
// after "<n> array" up to the "def" that stores it (or the end of the clear
// text).
//
// Format notes:
// - The array is usually first filled with /.notdef by a procedure
//   ("0 1 255 {1 index exch /.notdef put} for"); what stands inside braces
//   is never an entry.
// - An entry is the four tokens "dup <code> /<name> put"; a later entry for
//   the same code replaces an earlier one, as the interpreter would.
void type1_read_array(ps_lexer& lx, builtin_encoding& out) {
    std::size_t depth = 0;
    for (;;) {
        const ps_token t = lx.next();
        if (type1_stop(t)) return;
        if (t.kind == ps_token::open_proc) {
            ++depth;
        } else if (t.kind == ps_token::close_proc) {
            if (depth > 0) --depth;
        } else if (depth == 0 && t.kind == ps_token::word) {
            if (t.text == "def") return;
            if (t.text != "dup") continue;
            ps_lexer ahead = lx;
            const ps_token code = ahead.next(), name = ahead.next(), put = ahead.next();
            if (code.kind != ps_token::word || name.kind != ps_token::literal || put.kind != ps_token::word ||
                put.text != "put")
                continue;
            lx = ahead;
            if (auto c = ps_integer(code.text); c && *c <= 255) set_name(out, *c, name.text);
        }
    }
}

// ---------------------------------------------------------------- CFF

// Big-endian unsigned of n (1..4) bytes at pos; false when they are not all
// within d.
bool cff_card(std::string_view d, std::size_t pos, int n, std::uint32_t& v) {
    if (pos > d.size() || d.size() - pos < static_cast<std::size_t>(n)) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(d[pos + static_cast<std::size_t>(i)]);
    return true;
}

// An INDEX: `count` objects whose offsets (off_size bytes each, counted from
// 1) follow the header.
struct cff_index {
    std::uint32_t count = 0;
    int off_size = 0;
    std::size_t offsets = 0;  // where the count + 1 offsets start
    std::size_t base = 0;     // offset 1 is the byte after this position
    std::uint32_t last = 0;   // the final offset: one past the last object
    std::size_t end = 0;      // where whatever follows the INDEX starts
};

// cff_index_read: the INDEX at pos.  False when its header, its offset
// array or the object data its final offset reaches do not fit in d, or
// offSize is not 1..4.
//
// Format notes:
// - An empty INDEX is only its two-byte count: no offSize, no offsets.
// - Offsets count from 1, relative to the byte before the object data, so
//   the data of object i is [base + off[i], base + off[i + 1]).
bool cff_index_read(std::string_view d, std::size_t pos, cff_index& x) {
    x = {};
    if (!cff_card(d, pos, 2, x.count)) return false;
    if (x.count == 0) {
        x.end = pos + 2;
        return true;
    }
    std::uint32_t off_size = 0;
    if (!cff_card(d, pos + 2, 1, off_size) || off_size < 1 || off_size > 4) return false;
    x.off_size = static_cast<int>(off_size);
    x.offsets = pos + 3;
    const std::size_t array = (static_cast<std::size_t>(x.count) + 1) * off_size;
    if (x.offsets > d.size() || d.size() - x.offsets < array) return false;
    x.base = x.offsets + array - 1;
    if (!cff_card(d, x.offsets + array - off_size, x.off_size, x.last)) return false;
    if (x.last < 1 || x.last > d.size() - x.base) return false;
    x.end = x.base + x.last;
    return true;
}

// cff_index_item: object i of x; false when i is past the count or its
// offsets run backwards or beyond the INDEX.
bool cff_index_item(std::string_view d, const cff_index& x, std::uint32_t i, std::string_view& item) {
    if (i >= x.count) return false;
    std::uint32_t a = 0, b = 0;
    const std::size_t at = x.offsets + static_cast<std::size_t>(i) * static_cast<std::size_t>(x.off_size);
    if (!cff_card(d, at, x.off_size, a) || !cff_card(d, at + static_cast<std::size_t>(x.off_size), x.off_size, b))
        return false;
    if (a < 1 || a > b || b > x.last) return false;
    item = d.substr(x.base + a, b - a);
    return true;
}

// What the Top DICT says about where the encoding is found.
struct cff_top {
    std::int64_t charset = 0;       // 0..2 predefined, else an offset
    std::int64_t encoding = 0;      // 0..1 predefined, else an offset
    std::int64_t charstrings = -1;  // offset of the CharStrings INDEX
    bool cid = false;               // a ROS operator: CID-keyed
};

enum : int {
    op_charset = 15,
    op_encoding = 16,
    op_charstrings = 17,
    op_escape = 12,
    op_ros = 1200 + 30,  // 12 30
};

// cff_dict_read: the entries of a Top DICT that lead to the encoding.
// False on a byte that is neither operand nor operator, on an operand or
// operator cut off by the end, on more operands than a DICT may stack, and
// when charset, Encoding or CharStrings is given anything but one
// non-negative integer.
//
// Format notes:
// - Operands come before their operator.  Bytes 0..21 are operators, 12
//   escaping a second byte; 28 and 29 start 16- and 32-bit signed
//   integers, 30 a real of 4-bit nibbles ending with nibble 0xf, 32..254 are
//   one- and two-byte integers; 22..27, 31 and 255 are reserved.
// - An operator takes the operands stacked since the previous one, so the
//   stack empties after every operator, known or not.
bool cff_dict_read(std::string_view d, cff_top& top) {
    struct operand {
        std::int64_t value = 0;
        bool integer = true;
    };
    constexpr std::size_t max_operands = 48;
    std::array<operand, max_operands> stack{};
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < d.size()) {
        const unsigned b0 = static_cast<unsigned char>(d[pos]);
        if (b0 <= 21) {
            int op = static_cast<int>(b0);
            ++pos;
            if (b0 == op_escape) {
                if (pos >= d.size()) return false;
                op = 1200 + static_cast<unsigned char>(d[pos++]);
            }
            if (op == op_ros) top.cid = true;
            if (op == op_charset || op == op_encoding || op == op_charstrings) {
                if (n != 1 || !stack[0].integer || stack[0].value < 0) return false;
                (op == op_charset ? top.charset : op == op_encoding ? top.encoding : top.charstrings) = stack[0].value;
            }
            n = 0;
            continue;
        }
        operand v;
        std::uint32_t raw = 0;
        if (b0 == 28) {
            if (!cff_card(d, pos + 1, 2, raw)) return false;
            v.value = static_cast<std::int16_t>(raw);
            pos += 3;
        } else if (b0 == 29) {
            if (!cff_card(d, pos + 1, 4, raw)) return false;
            v.value = static_cast<std::int32_t>(raw);
            pos += 5;
        } else if (b0 == 30) {
            // Two nibbles a byte until the nibble 0xf; the value is of no
            // use to the encoding, only its extent.
            ++pos;
            for (;;) {
                if (pos >= d.size()) return false;
                const unsigned b = static_cast<unsigned char>(d[pos++]);
                if ((b >> 4) == 0xf || (b & 0xf) == 0xf) break;
            }
            v.integer = false;
        } else if (b0 >= 32 && b0 <= 246) {
            v.value = static_cast<std::int64_t>(b0) - 139;
            ++pos;
        } else if (b0 >= 247 && b0 <= 254) {
            if (!cff_card(d, pos + 1, 1, raw)) return false;
            const std::int64_t m = b0 <= 250 ? (static_cast<std::int64_t>(b0) - 247) * 256 + raw + 108
                                             : (static_cast<std::int64_t>(b0) - 251) * 256 + raw + 108;
            v.value = b0 <= 250 ? m : -m;
            pos += 2;
        } else {
            return false;
        }
        if (n == max_operands) return false;
        stack[n++] = v;
    }
    return true;
}

// cff_charset: the SID of every glyph (-1 where none), glyph 0 being
// .notdef.  False when a written charset is of an unknown format or is cut
// off before it has named every glyph.
//
// Format notes:
// - Format 0 lists the SIDs of glyphs 1..n-1; formats 1 and 2 give ranges
//   of consecutive SIDs (a first SID and how many follow it, in one byte or
//   two), until every glyph is named.  A last range that reaches past the
//   glyph count is cut at it.
// - The predefined charsets may be shorter than the font; the glyphs past
//   their end have no SID.
bool cff_charset(std::string_view d, std::int64_t charset, std::vector<std::int32_t>& sids) {
    const std::size_t n = sids.size();
    auto predefined = [&](auto sid_of, std::size_t known) {
        for (std::size_t g = 0; g < n && g < known; ++g) sids[g] = sid_of(g);
        return true;
    };
    if (charset == 0)
        return predefined([](std::size_t g) { return static_cast<std::int32_t>(g); }, cff::isoadobe_last_sid + 1);
    if (charset == 1)
        return predefined([](std::size_t g) { return static_cast<std::int32_t>(cff::expert_charset[g]); },
                          cff::expert_charset.size());
    if (charset == 2)
        return predefined([](std::size_t g) { return static_cast<std::int32_t>(cff::expert_subset_charset[g]); },
                          cff::expert_subset_charset.size());
    if (static_cast<std::uint64_t>(charset) >= d.size()) return false;
    std::size_t pos = static_cast<std::size_t>(charset);
    std::uint32_t format = 0;
    if (!cff_card(d, pos++, 1, format) || format > 2) return false;
    sids[0] = 0;
    std::size_t g = 1;
    if (format == 0) {
        for (; g < n; ++g, pos += 2) {
            std::uint32_t sid = 0;
            if (!cff_card(d, pos, 2, sid)) return false;
            sids[g] = static_cast<std::int32_t>(sid);
        }
        return true;
    }
    const int left_size = format == 1 ? 1 : 2;
    while (g < n) {
        std::uint32_t first = 0, left = 0;
        if (!cff_card(d, pos, 2, first) || !cff_card(d, pos + 2, left_size, left)) return false;
        pos += 2 + static_cast<std::size_t>(left_size);
        for (std::uint32_t k = 0; k <= left && g < n; ++k, ++g) {
            const std::uint32_t sid = first + k;
            sids[g] = sid <= 0xFFFF ? static_cast<std::int32_t>(sid) : -1;
        }
    }
    return true;
}

// The glyph names of one font: SIDs to strings, and which SIDs its
// charset holds.
struct cff_names {
    std::string_view data;
    cff_index strings;
    std::vector<bool> present = std::vector<bool>(0x10000);

    // The string of sid: a standard string or one of the String INDEX; ""
    // for a SID that names neither.
    [[nodiscard]] std::string_view of(std::uint32_t sid) const {
        if (sid < cff::standard_string_count) return cff::standard_strings[sid];
        std::string_view s;
        if (!cff_index_item(data, strings, sid - static_cast<std::uint32_t>(cff::standard_string_count), s)) return {};
        return s;
    }
    // The name of the font's glyph with this SID, "" when it has none.
    [[nodiscard]] std::string_view glyph(std::uint32_t sid) const {
        return sid < present.size() && present[sid] ? of(sid) : std::string_view{};
    }
};

// cff_encoding_read: fills out.names from the encoding at `encoding` (0 and
// 1 the predefined ones).  False when a written encoding is of an unknown
// format or runs past the data.
//
// Format notes:
// - A written encoding gives codes to glyphs 1, 2, ... in order (never to
//   .notdef): format 0 one code a glyph, format 1 ranges of consecutive
//   codes.  Codes for glyphs past the glyph count are ignored.
// - Bit 0x80 of the format byte adds supplements after the codes: further
//   (code, SID) pairs, for glyphs reached by more than one code.
// - A predefined encoding maps codes to SIDs; a code whose SID is not in
//   the charset reaches no glyph of this font.
bool cff_encoding_read(std::string_view d, std::int64_t encoding, const std::vector<std::int32_t>& sids,
                       const cff_names& names, builtin_encoding& out) {
    if (encoding == 0 || encoding == 1) {
        const auto& table = encoding == 0 ? cff::standard_encoding : cff::expert_encoding;
        for (unsigned c = 0; c < 256; ++c)
            if (table[c] != 0) set_name(out, c, names.glyph(table[c]));
        return true;
    }
    if (static_cast<std::uint64_t>(encoding) >= d.size()) return false;
    std::size_t pos = static_cast<std::size_t>(encoding);
    std::uint32_t format = 0, count = 0;
    if (!cff_card(d, pos, 1, format) || !cff_card(d, pos + 1, 1, count)) return false;
    pos += 2;
    const auto give = [&](std::uint32_t code, std::size_t gid) {
        if (gid < sids.size() && sids[gid] >= 0) set_name(out, code, names.of(static_cast<std::uint32_t>(sids[gid])));
    };
    if ((format & 0x7f) == 0) {
        if (d.size() - pos < count) return false;
        for (std::uint32_t i = 0; i < count; ++i) give(static_cast<unsigned char>(d[pos + i]), i + 1);
        pos += count;
    } else if ((format & 0x7f) == 1) {
        if ((d.size() - pos) / 2 < count) return false;
        std::size_t gid = 1;
        for (std::uint32_t r = 0; r < count; ++r, pos += 2) {
            const std::uint32_t first = static_cast<unsigned char>(d[pos]);
            const std::uint32_t left = static_cast<unsigned char>(d[pos + 1]);
            for (std::uint32_t k = 0; k <= left; ++k, ++gid) give(first + k, gid);
        }
    } else {
        return false;
    }
    if ((format & 0x80) == 0) return true;
    std::uint32_t sups = 0;
    if (!cff_card(d, pos++, 1, sups) || (d.size() - pos) / 3 < sups) return false;
    for (std::uint32_t i = 0; i < sups; ++i, pos += 3) {
        std::uint32_t sid = 0;
        cff_card(d, pos + 1, 2, sid);
        set_name(out, static_cast<unsigned char>(d[pos]), names.glyph(sid));
    }
    return true;
}

// The 'CFF ' table of an OpenType font, or nullopt when the table directory
// has none or points outside the file.
std::optional<std::string_view> sfnt_cff_table(std::string_view d) {
    std::uint32_t tables = 0;
    if (!cff_card(d, 4, 2, tables)) return std::nullopt;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t rec = 12 + static_cast<std::size_t>(i) * 16;
        std::uint32_t offset = 0, length = 0;
        if (!cff_card(d, rec + 8, 4, offset) || !cff_card(d, rec + 12, 4, length)) return std::nullopt;
        if (d.substr(rec, 4) != "CFF ") continue;
        if (offset > d.size() || d.size() - offset < length) return std::nullopt;
        return d.substr(offset, length);
    }
    return std::nullopt;
}

bool cff_read(std::string_view d, builtin_encoding& out) {
    if (d.size() >= 4 &&
        (d.substr(0, 4) == "OTTO" || d.substr(0, 4) == std::string_view("\0\1\0\0", 4) || d.substr(0, 4) == "true")) {
        auto table = sfnt_cff_table(d);
        if (!table) return false;
        d = *table;
    }
    // Header: major version, minor version, header size, offSize of the
    // absolute offsets.  A later minor version may add header bytes, which
    // the header size skips.
    std::uint32_t major = 0, header = 0;
    if (!cff_card(d, 0, 1, major) || !cff_card(d, 2, 1, header) || major != 1 || header < 4 || d.size() < 4)
        return false;
    cff_index name_index, top_index;
    cff_names names;
    names.data = d;
    if (!cff_index_read(d, header, name_index) || name_index.count == 0) return false;
    if (!cff_index_read(d, name_index.end, top_index) || top_index.count == 0) return false;
    if (!cff_index_read(d, top_index.end, names.strings)) return false;
    std::string_view top_data;
    cff_top top;
    if (!cff_index_item(d, top_index, 0, top_data) || !cff_dict_read(top_data, top)) return false;
    if (top.cid || top.charstrings <= 0 || static_cast<std::uint64_t>(top.charstrings) >= d.size()) return false;
    cff_index charstrings;
    if (!cff_index_read(d, static_cast<std::size_t>(top.charstrings), charstrings) || charstrings.count == 0)
        return false;
    std::vector<std::int32_t> sids(charstrings.count, -1);
    if (!cff_charset(d, top.charset, sids)) return false;
    for (std::int32_t sid : sids)
        if (sid >= 0) names.present[static_cast<std::size_t>(sid)] = true;
    return cff_encoding_read(d, top.encoding, sids, names, out);
}

}  // namespace

bool type1_encoding(std::string_view program, builtin_encoding& out) noexcept {
    out = builtin_encoding{};
    try {
        ps_lexer lx{type1_clear_text(program)};
        for (;;) {
            const ps_token t = lx.next();
            if (type1_stop(t)) return false;
            if (t.kind != ps_token::literal || t.text != "Encoding") continue;
            // Another use of the key (a "/Encoding get" in a procedure)
            // is passed over: the encoding is a named one or an array.
            ps_lexer ahead = lx;
            const ps_token value = ahead.next();
            if (value.kind != ps_token::word) continue;
            if (value.text == "StandardEncoding") {
                out.standard = true;
                return true;
            }
            const ps_token array = ahead.next();
            if (!ps_integer(value.text) || array.kind != ps_token::word || array.text != "array") continue;
            type1_read_array(ahead, out);
            return true;
        }
    } catch (const std::bad_alloc&) {
        out = builtin_encoding{};
        return false;
    }
}

bool cff_encoding(std::string_view program, builtin_encoding& out) noexcept {
    out = builtin_encoding{};
    try {
        if (cff_read(program, out)) return true;
    } catch (const std::bad_alloc&) {
    }
    out = builtin_encoding{};
    return false;
}

}  // namespace tessary
