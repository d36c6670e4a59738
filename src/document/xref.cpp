// The cross-reference chain.
//
// Format notes:
// - A classic section is "xref", then subsections "first count" each with
//   count entries "offset generation n|f"; entries are nominally 20 bytes,
//   but producers that pad with one space or write a lone CR or LF abound,
//   so entries are read as three tokens.  "trailer" and its dictionary end
//   the section.
// - A cross-reference stream is an object whose dictionary has /Type /XRef,
//   /W [w1 w2 w3] (field widths in bytes, big-endian; a width of 0 means the
//   field's default: type 1, generation 0), /Index [first count ...]
//   (default [0 /Size]), and its data is usually Flate with a PNG predictor
//   (/DecodeParms << /Predictor 12 /Columns w1+w2+w3 >>).  Type 0 is free,
//   1 in the file at an offset, 2 the index-th object of object stream n.
// - Sections are met newest first: an entry already set by a newer section
//   is kept.  A hybrid file's /XRefStm ranks with the table naming it:
//   after the table's objects, before the table's free entries (the table
//   marks free what only the stream lists) and before its /Prev.
// - A linearized file's last startxref points at its first-page section at
//   the start of the file, whose /Prev is the main section: two sections,
//   one revision.
#include "document/xref.h"

#include <algorithm>
#include <array>
#include <set>

#include "decode/decode.h"
#include "decode/predict.h"
#include "foundation/scan.h"

namespace tessary {

namespace {

constexpr int max_sections = 64;
constexpr std::int64_t max_entries = std::int64_t{1} << 24;  // listed numbers over all sections

struct reader {
    reader(std::string_view f, xref_data& o) : file(f), out(o) {}
    std::string_view file;
    xref_data& out;
    std::vector<std::pair<std::int64_t, xref_entry>> pending;  // this section's entries
    std::set<std::int64_t> seen;                              // numbers already set by newer sections
    std::int64_t listed = 0;

    void add(std::int64_t num, const xref_entry& e) {
        if (num < 0 || listed >= max_entries) return;
        ++listed;
        pending.emplace_back(num, e);
    }

    // Moves the section's entries in: a number met twice in one section
    // takes its first entry, as a number set by a newer section keeps that.
    void commit() {
        for (const auto& [num, e] : pending)
            if (seen.insert(num).second) out.entries.emplace_back(num, e);
        pending.clear();
    }

    // An unsigned integer token at pos (blanks and comments before it
    // skipped); false when there is none.  Tables hold thousands of them,
    // so they are read here rather than as values.
    bool integer(std::int64_t& pos, std::int64_t& v) {
        std::int64_t p = pdf_skip_blank(file, pos);
        const std::int64_t n = slen(file);
        if (p >= n || !is_digit(at_byte(p))) return false;
        std::uint64_t x = 0;
        int digits = 0;
        while (p < n && is_digit(at_byte(p))) {
            if (++digits > 18) return false;  // no offset or count is that long
            x = x * 10 + (at_byte(p++) - '0');
        }
        // A number that goes on (a "." or a sign) is no entry field.
        if (p < n && (at_byte(p) == '.' || is_alpha(at_byte(p)))) return false;
        v = static_cast<std::int64_t>(x);
        pos = p;
        return true;
    }

    // A classic section whose "xref" is at pos.  Returns its trailer.
    bool classic(std::int64_t pos, pdf_value& trailer) {
        std::int64_t p = pos + 4;
        for (;;) {
            std::int64_t first = 0, count = 0;
            const std::int64_t at = p;
            if (!integer(p, first) || !integer(p, count) || first < 0 || count < 0) {
                p = at;
                break;
            }
            for (std::int64_t k = 0; k < count; ++k) {
                std::int64_t offset = 0, gen = 0;
                // The usual entry, "oooooooooo ggggg n" and two bytes of line
                // end, read in one step.
                if (standard_entry(p, offset, gen)) {
                    xref_entry e;
                    e.k = at_byte(p + 17) == 'n' && offset > 0 ? xref_entry::kind::file : xref_entry::kind::free;
                    e.offset = offset;
                    e.index = gen;
                    add(first + k, e);
                    p += 20;
                    continue;
                }
                if (!integer(p, offset) || !integer(p, gen)) return false;
                p = pdf_skip_blank(file, p);
                if (p >= slen(file)) return false;
                const unsigned char type = at_byte(p);
                if (type != 'n' && type != 'f') return false;
                ++p;
                xref_entry e;
                e.k = type == 'n' ? xref_entry::kind::file : xref_entry::kind::free;
                e.offset = offset;
                e.index = gen;
                // "0000000000 00000 n" names no object: such an entry is
                // taken as free (an object at offset 0 cannot be).
                if (e.k == xref_entry::kind::file && offset <= 0) e.k = xref_entry::kind::free;
                add(first + k, e);
            }
        }
        p = pdf_skip_blank(file, p);
        if (!kw_at(file, p, "trailer")) return false;
        p += 7;
        return pdf_parse(file, p, trailer) && trailer.k == pdf_value::kind::dict;
    }

    [[nodiscard]] unsigned char at_byte(std::int64_t p) const { return at(file, p); }

    // A 20-byte entry at p after its blanks: ten digits, a space, five
    // digits, a space, n or f, and two bytes of white space.
    bool standard_entry(std::int64_t& p, std::int64_t& offset, std::int64_t& gen) {
        const std::int64_t q = pdf_skip_blank(file, p);
        if (q + 20 > slen(file)) return false;
        std::int64_t o = 0, g = 0;
        for (int k = 0; k < 10; ++k) {
            if (!is_digit(at_byte(q + k))) return false;
            o = o * 10 + (at_byte(q + k) - '0');
        }
        if (at_byte(q + 10) != ' ') return false;
        for (int k = 11; k < 16; ++k) {
            if (!is_digit(at_byte(q + k))) return false;
            g = g * 10 + (at_byte(q + k) - '0');
        }
        const unsigned char t = at_byte(q + 17);
        if (at_byte(q + 16) != ' ' || (t != 'n' && t != 'f') || !is_ws(at_byte(q + 18)) || !is_ws(at_byte(q + 19)))
            return false;
        offset = o;
        gen = g;
        p = q;
        return true;
    }

    // A cross-reference stream whose "N G obj" starts at pos.  Returns its
    // dictionary.
    bool stream(std::int64_t pos, pdf_value& dict) {
        std::int64_t from = 0, end = 0;
        if (!stream_extent(pos, dict, from, end)) return false;
        std::vector<std::uint8_t> rows;
        if (!stream_rows(pos, dict, from, end, rows)) return false;
        std::array<int, 3> widths{};
        if (!field_widths(dict, widths)) return false;
        stream_entries(rows, widths, index_ranges(dict));
        return true;
    }

    // The dictionary of the stream object at pos, which must have /Type
    // /XRef, and where its data lies: [from, end).  The data runs for
    // /Length bytes when that is a direct number that fits, else up to
    // "endstream".
    bool stream_extent(std::int64_t pos, pdf_value& dict, std::int64_t& from, std::int64_t& end) {
        std::int64_t p = pos, num = 0, gen = 0;
        if (!integer(p, num) || !integer(p, gen)) return false;
        p = pdf_skip_blank(file, p);
        if (!kw_at(file, p, "obj")) return false;
        p += 3;
        if (!pdf_parse(file, p, dict) || dict.k != pdf_value::kind::dict) return false;
        const pdf_value* type = pdf_get(dict, "Type");
        if (!type || type->k != pdf_value::kind::name || type->bytes != "XRef") return false;
        p = pdf_skip_blank(file, p);
        if (!kw_at(file, p, "stream")) return false;
        p += 6;
        if (p < slen(file) && at_byte(p) == '\r') ++p;
        if (p < slen(file) && at_byte(p) == '\n') ++p;
        end = -1;
        if (const pdf_value* len = pdf_get(dict, "Length"); len && len->k == pdf_value::kind::integer &&
                                                            len->integer >= 0 && len->integer <= slen(file) - p)
            end = p + len->integer;
        if (end < 0) {
            end = find_kw(file, p, "endstream");
            if (end < 0) return false;
        }
        from = p;
        return true;
    }

    // The stream's data [from, end) through the filters its dictionary (the
    // text from pos to the data) names, then through the predictor of its
    // /DecodeParms.
    bool stream_rows(std::int64_t pos, const pdf_value& dict, std::int64_t from, std::int64_t end,
                     std::vector<std::uint8_t>& rows) const {
        buf data;
        const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(file.data()) + from,
                                                static_cast<std::size_t>(end - from));
        if (!decode_filters(file.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(from - pos)), raw,
                            data))
            return false;
        const std::string_view decoded = data.view();
        rows.assign(decoded.begin(), decoded.end());
        const pdf_value* parms = pdf_get(dict, "DecodeParms");
        if (!parms || parms->k != pdf_value::kind::dict) return true;
        predictor_params pp;
        // A parameter out of any sensible range reads as -1, which the
        // predictor refuses.
        auto number = [&](std::string_view key, int otherwise) {
            double v;
            const pdf_value* x = pdf_get(*parms, key);
            if (!x || !pdf_number(*x, v)) return otherwise;
            return v >= -1e9 && v <= 1e9 ? static_cast<int>(v) : -1;
        };
        pp.predictor = number("Predictor", 1);
        pp.columns = number("Columns", 1);
        pp.colors = number("Colors", 1);
        pp.bits_per_component = number("BitsPerComponent", 8);
        std::vector<std::uint8_t> undone;
        if (!undo_predictor(pp, rows, undone)) return false;
        rows.swap(undone);
        return true;
    }

    // The three field widths of /W, each 0 to 8 bytes and not all 0.
    static bool field_widths(const pdf_value& dict, std::array<int, 3>& widths) {
        const pdf_value* w = pdf_get(dict, "W");
        if (!w || w->k != pdf_value::kind::array || w->items.size() < 3) return false;
        for (std::size_t k = 0; k < 3; ++k) {
            const pdf_value& x = w->items[k];
            if (x.k != pdf_value::kind::integer || x.integer < 0 || x.integer > 8) return false;
            widths[k] = static_cast<int>(x.integer);
        }
        return widths[0] + widths[1] + widths[2] != 0;
    }

    // The (first, count) ranges of /Index, [0 /Size] without it; none when
    // neither is there.
    static std::vector<std::pair<std::int64_t, std::int64_t>> index_ranges(const pdf_value& dict) {
        std::vector<std::pair<std::int64_t, std::int64_t>> index;
        if (const pdf_value* ix = pdf_get(dict, "Index"); ix && ix->k == pdf_value::kind::array) {
            for (std::size_t k = 0; k + 1 < ix->items.size(); k += 2)
                if (ix->items[k].k == pdf_value::kind::integer && ix->items[k + 1].k == pdf_value::kind::integer)
                    index.emplace_back(ix->items[k].integer, ix->items[k + 1].integer);
        } else if (const pdf_value* size = pdf_get(dict, "Size"); size && size->k == pdf_value::kind::integer) {
            index.emplace_back(0, size->integer);
        }
        return index;
    }

    // The rows, one entry each, for the numbers of the ranges in turn, as
    // far as whole rows last.
    void stream_entries(const std::vector<std::uint8_t>& rows, const std::array<int, 3>& widths,
                        const std::vector<std::pair<std::int64_t, std::int64_t>>& index) {
        const std::size_t row = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
        std::size_t at = 0;
        auto field = [&](int width, std::uint64_t otherwise) {
            if (width == 0) return otherwise;
            std::uint64_t v = 0;
            for (int b = 0; b < width; ++b) v = v << 8 | rows[at++];
            return v;
        };
        for (const auto& [first, count] : index) {
            if (first < 0 || count < 0) continue;
            for (std::int64_t k = 0; k < count && at + row <= rows.size(); ++k) {
                const std::uint64_t type = field(widths[0], 1), f2 = field(widths[1], 0), f3 = field(widths[2], 0);
                xref_entry e;
                if (type == 1) {
                    e.k = xref_entry::kind::file;
                } else if (type == 2) {
                    e.k = xref_entry::kind::packed;
                } else if (type != 0) {
                    continue;  // a type this reader does not know: as if not listed
                }
                e.offset = static_cast<std::int64_t>(f2 & 0x7FFFFFFFFFFFFFFFULL);
                e.index = static_cast<std::int64_t>(f3 & 0x7FFFFFFFFFFFFFFFULL);
                add(first + k, e);
            }
        }
    }

    // The section at offset: its entries, and its trailer.
    bool section(std::int64_t offset, pdf_value& trailer) {
        if (offset < 0 || offset >= slen(file)) return false;
        const std::int64_t p = pdf_skip_blank(file, offset);
        if (kw_at(file, p, "xref")) return classic(p, trailer);
        if (p < slen(file) && is_digit(at_byte(p))) return stream(p, trailer);
        return false;
    }
};

// The offset of the last "startxref", or -1.
std::int64_t last_startxref(std::string_view file) {
    const std::int64_t n = slen(file);
    std::int64_t found = -1;
    for (std::int64_t from = n > 4096 ? n - 4096 : 0; from >= 0;) {
        for (std::int64_t k = find_kw(file, from, "startxref"); k >= 0; k = find_kw(file, k + 9, "startxref")) found = k;
        if (found >= 0 || from == 0) break;
        from = 0;
    }
    if (found < 0) return -1;
    std::int64_t p = found + 9, v = 0;
    pdf_value t;
    if (!pdf_parse(file, p, t, 0) || t.k != pdf_value::kind::integer) return -1;
    v = t.integer;
    return v;
}

bool is_linearized(std::string_view file) {
    const std::int64_t obj = find_kw(file, 0, "obj");
    if (obj < 0 || obj > 1024) return false;
    std::int64_t p = obj + 3;
    pdf_value d;
    return pdf_parse(file, p, d) && pdf_get(d, "Linearized") != nullptr;
}

std::int64_t offset_of(const pdf_value& dict, std::string_view key) {
    const pdf_value* v = pdf_get(dict, key);
    return v && v->k == pdf_value::kind::integer ? v->integer : -1;
}

}  // namespace

void xref_read(std::string_view file, xref_data& out) {
    out = xref_data{};
    reader r(file, out);
    std::set<std::int64_t> visited;
    std::vector<std::int64_t> chain;
    std::int64_t offset = last_startxref(file);
    while (offset >= 0 && out.sections < max_sections && visited.insert(offset).second) {
        pdf_value trailer;
        if (!r.section(offset, trailer)) {
            r.pending.clear();
            break;
        }
        if (const std::int64_t stm = offset_of(trailer, "XRefStm"); stm >= 0 && visited.insert(stm).second) {
            // A hybrid file: its table marks free what the stream lists
            // (the objects of object streams), so the stream's entries rank
            // after the table's objects and before the table's free ones.
            std::vector<std::pair<std::int64_t, xref_entry>> table = std::move(r.pending), stream;
            r.pending.clear();
            pdf_value ignored;
            if (r.section(stm, ignored)) stream = std::move(r.pending);
            r.pending.clear();
            for (const auto& t : table)
                if (t.second.k != xref_entry::kind::free) r.pending.push_back(t);
            r.pending.insert(r.pending.end(), stream.begin(), stream.end());
            for (const auto& t : table)
                if (t.second.k == xref_entry::kind::free) r.pending.push_back(t);
        }
        r.commit();
        if (out.sections == 0) out.trailer = trailer;
        ++out.sections;
        chain.push_back(offset);
        offset = offset_of(trailer, "Prev");
    }
    out.found = out.sections > 0;
    out.revisions = out.sections;
    if (chain.size() >= 2 && chain[0] < chain[1] && is_linearized(file)) --out.revisions;
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

const xref_entry* xref_find(const xref_data& x, std::int64_t num) {
    auto it = std::lower_bound(x.entries.begin(), x.entries.end(), num,
                               [](const auto& e, std::int64_t n) { return e.first < n; });
    return it != x.entries.end() && it->first == num ? &it->second : nullptr;
}

}  // namespace tessary
