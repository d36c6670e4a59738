// Reading a font for the full reading: its encoding, its ToUnicode map,
// its embedded program's own encoding and its widths.
//
// A simple font's text comes, code by code, from the first of: the
// ToUnicode map; the glyph name its /Encoding gives (a predefined encoding,
// or /BaseEncoding with /Differences over it); the glyph name its embedded
// program's own encoding gives (a Type 1 clear text, a CFF); for the rest,
// StandardEncoding (Symbol and ZapfDingbats: their own).  Glyph names become
// text through the glyph list and its naming rules.  A Type0 font's codes
// split by its encoding CMap (Identity: two bytes) and read through its
// ToUnicode map.
//
// Widths are the font's own: /FirstChar, /Widths and /MissingWidth (a Type 3
// font's through its /FontMatrix), /W and /DW of a Type0 font's descendant;
// the fourteen standard tables only where the font gives none.
//
// Format notes:
// - /Differences is [code name name ... code name ...]: each number sets
//   the code of the next name, and each name takes the code after the last.
// - A subset font's name starts with a tag of six capital letters and "+",
//   which changes from one export to the next; it is not part of the name.
// - A ToUnicode map of a simple font may write its codes with one or two
//   bytes; both are looked up.
#include "analysis/font_info.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "analysis/analysis.h"
#include "analysis/encodings.h"
#include "analysis/fontprog.h"
#include "document/resolve.h"

namespace tessary {

namespace {

constexpr std::size_t max_width_ranges = 1 << 20;
constexpr int max_usecmap_depth = 4;

using tessary::fnv1a_feed;
void fnv1a_feed(std::uint64_t& h, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    fnv1a_feed(h, &bits, sizeof bits);
}

std::string name_of(const pdf_value& v) { return v.k == pdf_value::kind::name ? v.bytes : std::string(); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The number at key in dict (resolved), or `otherwise`.
double number_at(const doc& d, const pdf_value& dict, std::string_view key, double otherwise) {
    const pdf_value* v = pdf_get(dict, key);
    return v ? doc_number(d, *v, otherwise) : otherwise;
}

// The decoded stream that the entry key of dict refers to.
bool stream_of(const doc& d, const pdf_value& dict, std::string_view key, buf& out) {
    const pdf_value* v = pdf_get(dict, key);
    if (!v || v->k != pdf_value::kind::ref) return false;
    return doc_stream(d, v->integer, out);
}

// Parses the CMap stream of object num into m, its /UseCMap parent first.
void read_cmap_stream(const doc& d, std::int64_t num, cmap& m, std::uint64_t& h, int depth) {
    if (depth > max_usecmap_depth) return;
    const pdf_value dict = doc_object(d, num);
    if (const pdf_value* parent = pdf_get(dict, "UseCMap"); parent && parent->k == pdf_value::kind::ref)
        read_cmap_stream(d, parent->integer, m, h, depth + 1);
    buf data;
    if (!doc_stream(d, num, data)) return;
    fnv1a_feed(h, data.view());
    cmap_parse(data.view(), m);
}

// The font's own advance table: a standard font's widths by glyph name.
// The twelve Latin tables are laid out by WinAnsi codes, so a glyph is
// found through its WinAnsi code; Symbol and ZapfDingbats by their codes.
//
// The WinAnsi code of each glyph name, by name (the lowest code where a
// name stands twice), built once in the process.
const std::vector<std::pair<std::string_view, unsigned>>& winansi_codes() {
    static const std::vector<std::pair<std::string_view, unsigned>> codes = [] {
        std::vector<std::pair<std::string_view, unsigned>> v;
        for (unsigned c = 0; c < 256; ++c)
            if (const std::string_view g = encoding_glyph(base_encoding::winansi, static_cast<unsigned char>(c)); !g.empty())
                v.emplace_back(g, c);
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return v;
    }();
    return codes;
}

// The text and the WinAnsi code (-1 for none) of every code of a
// predefined encoding, read once in the process.
struct encoding_text {
    std::array<std::u32string, 256> text;
    std::array<std::int16_t, 256> winansi{};
};

const encoding_text& encoding_text_of(base_encoding e) {
    static const std::array<encoding_text, 6> all = [] {
        std::array<encoding_text, 6> t;
        for (int k = 0; k < 6; ++k) {
            const auto enc = static_cast<base_encoding>(k);
            for (unsigned c = 0; c < 256; ++c) {
                const std::string_view g = encoding_glyph(enc, static_cast<unsigned char>(c));
                if (!g.empty()) glyph_unicode(g, t[static_cast<std::size_t>(k)].text[c]);
                t[static_cast<std::size_t>(k)].winansi[c] = -1;
                const auto& codes = winansi_codes();
                const auto it = std::lower_bound(codes.begin(), codes.end(), g,
                                                 [](const auto& x, std::string_view y) { return x.first < y; });
                if (!g.empty() && it != codes.end() && it->first == g)
                    t[static_cast<std::size_t>(k)].winansi[c] = static_cast<std::int16_t>(it->second);
            }
        }
        return t;
    }();
    return all[static_cast<std::size_t>(e)];
}

double standard_width(const std::int16_t* table, std::string_view glyph, unsigned code) {
    if (table == symbol_widths || table == zapfdingbats_widths || glyph.empty()) return table[code] / 1000.0;
    const auto& codes = winansi_codes();
    const auto it = std::lower_bound(codes.begin(), codes.end(), glyph,
                                     [](const auto& e, std::string_view g) { return e.first < g; });
    if (it != codes.end() && it->first == glyph) return table[it->second] / 1000.0;
    return table[code] / 1000.0;
}

// The encoding of the program a simple font embeds (Type 1 clear text or
// CFF) into builtin; false when it embeds neither, or no encoding is read.
bool read_builtin_encoding(const doc& d, const pdf_value& descriptor, builtin_encoding& builtin, std::uint64_t& h) {
    buf program;
    bool have = false;
    if (stream_of(d, descriptor, "FontFile", program)) {
        have = type1_encoding(program.view(), builtin);
    } else if (stream_of(d, descriptor, "FontFile3", program)) {
        have = cff_encoding(program.view(), builtin);
    }
    if (have) fnv1a_feed(h, "builtin");
    return have;
}

// A simple font's glyph names by code: the base encoding, then the
// differences.  A code that keeps its predefined encoding's name (`own`
// false) takes that encoding's text and width as read once in the process.
struct glyph_names {
    std::array<std::string, 256> names;
    const encoding_text* predefined = nullptr;
    std::array<bool, 256> own{};  // the name is not the predefined one
};

// The glyph names of the font dict with base font `base`; `builtin` is the
// embedded program's encoding when have_builtin.
void read_glyph_names(const doc& d, const pdf_value& dict, std::string_view base, bool type3, bool have_builtin,
                      const builtin_encoding& builtin, glyph_names& g) {
    auto fill = [&](base_encoding e) {
        g.predefined = &encoding_text_of(e);
        for (unsigned c = 0; c < 256; ++c) g.names[c] = std::string(encoding_glyph(e, static_cast<unsigned char>(c)));
    };
    auto fill_default = [&] {
        if (type3) return;
        if (have_builtin && !builtin.standard) {
            g.names = builtin.names;
        } else if (!have_builtin && contains(base, "Symbol")) {
            fill(base_encoding::symbol);
        } else if (!have_builtin && contains(base, "ZapfDingbats")) {
            fill(base_encoding::zapfdingbats);
        } else {
            fill(base_encoding::standard);
        }
    };
    const pdf_value enc = doc_get(d, dict, "Encoding");
    base_encoding e;
    if (enc.k == pdf_value::kind::name) {
        if (base_encoding_named(enc.bytes, e))
            fill(e);
        else
            fill_default();
    } else if (enc.k == pdf_value::kind::dict) {
        const pdf_value be = doc_get(d, enc, "BaseEncoding");
        if (be.k == pdf_value::kind::name && base_encoding_named(be.bytes, e))
            fill(e);
        else
            fill_default();
        const pdf_value diffs = doc_get(d, enc, "Differences");
        std::int64_t code = -1;
        for (const pdf_value& item : diffs.items) {
            if (item.k == pdf_value::kind::integer) {
                code = item.integer;
            } else if (item.k == pdf_value::kind::name && code >= 0) {
                if (code < 256) {
                    g.names[static_cast<std::size_t>(code)] = item.bytes;
                    g.own[static_cast<std::size_t>(code)] = true;
                }
                ++code;
            }
        }
    } else {
        fill_default();
    }
    if (!g.predefined) g.own.fill(true);
}

// Each code's text from its glyph name, then from the font's ToUnicode
// map, which wins wherever it maps a code.
void read_simple_text(const doc& d, const pdf_value& dict, const glyph_names& g, font_info& f, std::uint64_t& h) {
    for (unsigned c = 0; c < 256; ++c) {
        if (!g.own[c]) {
            f.text[c] = g.predefined->text[c];
            continue;
        }
        std::u32string t;
        if (!g.names[c].empty() && glyph_unicode(g.names[c], t)) f.text[c] = std::move(t);
    }
    buf tu;
    if (stream_of(d, dict, "ToUnicode", tu)) {
        fnv1a_feed(h, tu.view());
        cmap m;
        cmap_parse(tu.view(), m);
        for (std::uint32_t c = 0; c < 256; ++c) {
            std::u32string t;
            if (cmap_unicode(m, c, 1, t) || cmap_unicode(m, c, 2, t)) f.text[c] = std::move(t);
        }
    }
}

// A simple font's widths: /FirstChar, /Widths and /MissingWidth (a Type 3
// font's through its /FontMatrix); without /Widths the standard table of
// its base font, by glyph name.
void read_simple_widths(const doc& d, const pdf_value& dict, const pdf_value& descriptor, std::string_view base,
                        bool type3, const glyph_names& g, font_info& f) {
    double scale = 0.001;
    if (type3) {
        const pdf_value fm = doc_get(d, dict, "FontMatrix");
        if (fm.items.size() == 6) scale = doc_number(d, fm.items[0], 0.001);
    }
    const pdf_value widths = doc_get(d, dict, "Widths");
    if (widths.k == pdf_value::kind::array) {
        const double missing = number_at(d, descriptor, "MissingWidth", 0);
        f.width.fill(missing * scale);
        const double first = number_at(d, dict, "FirstChar", 0);
        if (first >= 0 && first < 256) {
            const auto from = static_cast<std::size_t>(first);
            for (std::size_t k = 0; k < widths.items.size() && from + k < 256; ++k)
                f.width[from + k] = doc_number(d, widths.items[k], missing) * scale;
        }
    } else {
        const std::int16_t* table = widths_for_base_font(base);
        for (unsigned c = 0; c < 256; ++c) {
            if (!g.own[c] && table != symbol_widths && table != zapfdingbats_widths)
                f.width[c] = table[g.predefined->winansi[c] >= 0 ? g.predefined->winansi[c] : c] / 1000.0;
            else
                f.width[c] = standard_width(table, g.names[c], c);
        }
    }
}

void read_simple(const doc& d, const pdf_value& dict, font_info& f, std::uint64_t& h, bool type3) {
    const std::string base = name_of(doc_get(d, dict, type3 ? "Name" : "BaseFont"));
    f.name = std::string(font_name_without_tag(base));
    const pdf_value descriptor = doc_get(d, dict, "FontDescriptor");
    builtin_encoding builtin;
    const bool have_builtin = !type3 && read_builtin_encoding(d, descriptor, builtin, h);
    glyph_names g;
    read_glyph_names(d, dict, base, type3, have_builtin, builtin, g);
    read_simple_text(d, dict, g, f, h);
    read_simple_widths(d, dict, descriptor, base, type3, g, f);
}

// A Type0 font's /Encoding: Identity-H or -V (two-byte codes), another
// predefined CMap by its name, or an embedded CMap stream, which then
// splits the codes.
void read_type0_encoding(const doc& d, const pdf_value& dict, font_info& f, std::uint64_t& h) {
    const pdf_value* enc = pdf_get(dict, "Encoding");
    if (enc && enc->k == pdf_value::kind::name) {
        const std::string& n = enc->bytes;
        fnv1a_feed(h, n);
        if (n == "Identity-H" || n == "Identity-V") {
            f.vertical = n == "Identity-V";
        } else {
            // A predefined CMap: its code space is not built in, so the
            // ToUnicode map's splits the codes where there is one.
            f.identity = false;
            f.utf16_codes = n.rfind("Uni", 0) == 0 && (contains(n, "UCS2") || contains(n, "UTF16"));
            if (f.has_to_unicode && !f.to_unicode.spaces.empty()) f.codes = font_info::split::to_unicode;
            f.vertical = n.size() >= 2 && n.compare(n.size() - 2, 2, "-V") == 0;
        }
    } else if (enc && enc->k == pdf_value::kind::ref) {
        read_cmap_stream(d, enc->integer, f.encoding, h, 0);
        f.identity = false;
        f.vertical = f.encoding.wmode == 1;
        if (!f.encoding.spaces.empty()) f.codes = font_info::split::encoding;
    }
}

// The widths of a Type0 font's descendant: /DW, and /W, where
// [c [w1 w2 ...]] gives c, c+1, ... their widths and [c1 c2 w] gives the
// codes c1..c2 one width.
void read_cid_widths(const doc& d, const pdf_value& dict, font_info& f, std::uint64_t& h) {
    const pdf_value descendants = doc_get(d, dict, "DescendantFonts");
    pdf_value cid_font;
    if (descendants.k == pdf_value::kind::array && !descendants.items.empty())
        cid_font = doc_resolve(d, descendants.items[0]);
    else if (descendants.k == pdf_value::kind::dict)
        cid_font = descendants;
    f.dw = number_at(d, cid_font, "DW", 1000) / 1000.0;
    const pdf_value w = doc_get(d, cid_font, "W");
    for (std::size_t k = 0; k < w.items.size() && f.w.size() < max_width_ranges;) {
        double first;
        if (!pdf_number(w.items[k], first) || first < 0 || first > 0xFFFFFFFFu) {
            ++k;
            continue;
        }
        if (k + 1 < w.items.size()) {
            const pdf_value next = doc_resolve(d, w.items[k + 1]);
            if (next.k == pdf_value::kind::array) {
                font_info::width_range r;
                r.first = static_cast<std::uint32_t>(first);
                r.index = static_cast<std::int64_t>(f.widths.size());
                for (const pdf_value& v : next.items) f.widths.push_back(doc_number(d, v, f.dw * 1000) / 1000.0);
                if (!next.items.empty()) {
                    const std::uint64_t last = std::uint64_t{r.first} + next.items.size() - 1;
                    r.last = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFFu));
                    f.w.push_back(r);
                }
                k += 2;
                continue;
            }
            double last;
            if (k + 2 < w.items.size() && pdf_number(next, last) && last >= first && last <= 0xFFFFFFFFu) {
                font_info::width_range r;
                r.first = static_cast<std::uint32_t>(first);
                r.last = static_cast<std::uint32_t>(last);
                r.w = doc_number(d, w.items[k + 2], f.dw * 1000) / 1000.0;
                f.w.push_back(r);
                k += 3;
                continue;
            }
        }
        ++k;
    }
    // The first range that holds a CID wins, as a reader walking the array
    // would take it.
    std::stable_sort(f.w.begin(), f.w.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : f.w) {
        fnv1a_feed(h, &r.first, sizeof r.first);
        fnv1a_feed(h, &r.last, sizeof r.last);
        fnv1a_feed(h, r.w);
        if (r.index >= 0)
            for (std::uint64_t c = r.first; c <= r.last; ++c) fnv1a_feed(h, f.widths[static_cast<std::size_t>(r.index) + (c - r.first)]);
    }
    fnv1a_feed(h, f.dw);
}

void read_type0(const doc& d, const pdf_value& dict, font_info& f, std::uint64_t& h) {
    f.k = font_info::kind::type0;
    f.name = std::string(font_name_without_tag(name_of(doc_get(d, dict, "BaseFont"))));
    buf tu;
    if (stream_of(d, dict, "ToUnicode", tu)) {
        fnv1a_feed(h, tu.view());
        cmap_parse(tu.view(), f.to_unicode);
        f.has_to_unicode = !cmap_empty(f.to_unicode);
    }
    read_type0_encoding(d, dict, f, h);
    read_cid_widths(d, dict, f, h);
}

void sign(font_info& f, std::uint64_t h) {
    if (f.k != font_info::kind::type0)
        for (unsigned c = 0; c < 256; ++c) f.meta[c] = glyph_meta_of(f.text[c], !f.text[c].empty(), f.width[c], c, 1);
    fnv1a_feed(h, &f.k, sizeof f.k);
    fnv1a_feed(h, f.name);
    fnv1a_feed(h, "\0", 1);
    if (f.k != font_info::kind::type0) {
        for (unsigned c = 0; c < 256; ++c) {
            fnv1a_feed(h, f.text[c].data(), f.text[c].size() * sizeof(char32_t));
            fnv1a_feed(h, "\0\0\0\0", 4);
            fnv1a_feed(h, f.width[c]);
        }
    } else {
        const std::uint8_t flags[] = {static_cast<std::uint8_t>(f.codes), f.identity, f.utf16_codes, f.has_to_unicode};
        fnv1a_feed(h, flags, sizeof flags);
    }
    f.signature = h;
}

}  // namespace

glyph_meta glyph_meta_of(const std::u32string& text, bool mapped, double width, std::uint32_t code, int len) {
    glyph_meta g;
    g.width = width;
    std::uint64_t h = fnv_basis;
    if (mapped && !text.empty()) {
        fnv1a_feed(h, text.data(), text.size() * sizeof(char32_t));
    } else {
        const std::uint8_t tag[] = {0xFF, static_cast<std::uint8_t>(len)};
        fnv1a_feed(h, tag, sizeof tag);
        fnv1a_feed(h, &code, sizeof code);
    }
    const auto units = static_cast<std::int64_t>(std::isfinite(width) ? std::llround(width * 16000) : 0);
    fnv1a_feed(h, &units, sizeof units);
    g.digest = h;
    if (!mapped || text.empty()) return g;
    g.flags = glyph_meta::mapped;
    bool space = true;
    for (char32_t c : text) {
        const bool blank = c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) ||
                           c == 0x3000 || c == 0x202F || c == 0x205F;
        space = space && blank;
        if (c == '\n' || c == '\r') g.flags |= glyph_meta::line_end;
        if (c >= 0xFB00 && c <= 0xFB06) g.flags |= glyph_meta::ligature;
    }
    if (space) g.flags |= glyph_meta::space;
    if (text.size() == 1) {
        g.single = text[0];
        if (is_accent(text[0])) g.flags |= glyph_meta::accent;
    }
    return g;
}

std::string_view font_name_without_tag(std::string_view name) {
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

std::shared_ptr<const font_info> font_info_get(const doc& d, const pdf_value& font, doc_cache* cache) {
    const std::int64_t num = font.k == pdf_value::kind::ref ? font.integer : 0;
    if (cache && num > 0) {
        if (auto it = cache->by_object.find(num); it != cache->by_object.end()) return it->second;
    }
    std::shared_ptr<font_info> f;
    try {
        f = std::make_shared<font_info>();
        const pdf_value dict = doc_resolve(d, font);
        std::uint64_t h = fnv_basis;
        const std::string subtype = name_of(doc_get(d, dict, "Subtype"));
        if (subtype == "Type0") {
            read_type0(d, dict, *f, h);
        } else if (subtype == "Type3") {
            f->k = font_info::kind::type3;
            read_simple(d, dict, *f, h, true);
        } else {
            read_simple(d, dict, *f, h, false);
        }
        sign(*f, h);
    } catch (const std::bad_alloc&) {
        // What could be read is kept; a font without memory for its map
        // reads as unmapped codes.
        if (!f) return std::make_shared<const font_info>();
    }
    if (cache && num > 0) {
        try {
            cache->by_object.emplace(num, f);
        } catch (const std::bad_alloc&) {
        }
    }
    return f;
}

int font_next_code(const font_info& f, std::string_view s, std::size_t pos, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    if (f.k != font_info::kind::type0) {
        code = byte(pos);
        return 1;
    }
    switch (f.codes) {
        case font_info::split::encoding: return cmap_next_code(f.encoding, s, pos, code);
        case font_info::split::to_unicode: return cmap_next_code(f.to_unicode, s, pos, code);
        case font_info::split::two_bytes: break;
    }
    if (pos + 1 < s.size()) {
        code = byte(pos) << 8 | byte(pos + 1);
        return 2;
    }
    code = byte(pos);
    return 1;
}

double font_code_width(const font_info& f, std::uint32_t code, int len) {
    if (f.k != font_info::kind::type0) return f.width[code & 0xFF];
    std::uint32_t cid = code;
    if (!f.identity && !(f.codes == font_info::split::encoding && cmap_cid(f.encoding, code, len, cid))) return f.dw;
    // Ranges are sorted by their first CID: the one that holds cid is the
    // last that starts at or before it (ranges do not overlap in practice;
    // where they do, that one is taken).
    auto it = std::upper_bound(f.w.begin(), f.w.end(), cid, [](std::uint32_t c, const auto& r) { return c < r.first; });
    if (it == f.w.begin()) return f.dw;
    --it;
    if (cid > it->last) return f.dw;
    return it->index >= 0 ? f.widths[static_cast<std::size_t>(it->index) + (cid - it->first)] : it->w;
}

bool font_code_text(const font_info& f, std::uint32_t code, int len, std::u32string& out) {
    if (f.k != font_info::kind::type0) {
        const std::u32string& t = f.text[code & 0xFF];
        if (t.empty()) return false;
        out += t;
        return true;
    }
    if (f.has_to_unicode && cmap_unicode(f.to_unicode, code, len, out)) return true;
    if (f.utf16_codes && len == 2 && (code < 0xD800 || code > 0xDFFF)) {
        out += static_cast<char32_t>(code);
        return true;
    }
    return false;
}

}  // namespace tessary
