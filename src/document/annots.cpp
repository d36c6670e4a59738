// Annotations, links and form fields read as values.
//
// Format notes:
// - /AP /N is either the appearance stream itself or a dictionary of
//   streams by state (check boxes, radio buttons), of which /AS names the
//   one shown; a state dictionary without /AS shows nothing.
// - A field is a node of /Fields with a /T or /Kids; a kid with neither is
//   a widget annotation of its parent.  A field without kids is its own
//   widget (field and annotation merged into one dictionary).  /FT and /V
//   are inherited from the parents.
// - A destination is an array [page /XYZ left top zoom] (or /Fit, /FitH
//   top, /FitR ...), a dictionary whose /D is one, or a name (looked up in
//   the catalogue's /Dests) or a string (looked up in the /Names /Dests
//   name tree).  Producers mix the two lookups, so each falls back on the
//   other.  The page is a page object, or a page number from 0 where the
//   destination is in another file.
#include "document/annots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <unordered_set>

#include "document/resolve.h"
#include "foundation/number_text.h"
#include "foundation/utf8.h"

namespace tessary {

namespace {

// PDFDocEncoding: Latin-1 but for the accents in 0x18-0x1F, the
// typographic signs in 0x80-0xA0, and the undefined 0x7F, 0x9F and 0xAD.
constexpr std::array<char32_t, 256> pdfdoc = [] {
    std::array<char32_t, 256> t{};
    for (std::size_t k = 0; k < 256; ++k) t[k] = static_cast<char32_t>(k);
    constexpr char32_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (std::size_t k = 0; k < 8; ++k) t[0x18 + k] = accents[k];
    constexpr char32_t signs[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                    0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                    0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                    0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    for (std::size_t k = 0; k < 33; ++k) t[0x80 + k] = signs[k];
    t[0x7F] = t[0xAD] = 0xFFFD;
    return t;
}();

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A name as text: its bytes where they are UTF-8, as PDFDocEncoding
// otherwise.
std::string name_text(std::string_view bytes) {
    if (valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    for (const char c : bytes) utf8_append(out, pdfdoc[static_cast<unsigned char>(c)]);
    return out;
}

bool is_name(const pdf_value& v, std::string_view n) { return v.k == pdf_value::kind::name && v.bytes == n; }

bool is_stream_object(const doc& d, const pdf_value& v) {
    if (v.k != pdf_value::kind::ref) return false;
    const obj_entry* e = objvec_find(d.objs, v.integer);
    return e && e->is_stream;
}

void read_rect(const doc& d, const pdf_value& dict, double (&out)[4]) {
    if (const pdf_value* r = pdf_get(dict, "Rect")) (void)doc_rect(d, *r, out);
}

// The appearance stream /AP /N shows, given /AS: 0 when none.
std::int64_t normal_appearance(const doc& d, const pdf_value& dict) {
    const pdf_value ap = doc_get(d, dict, "AP");
    const pdf_value* n = pdf_get(ap, "N");
    if (!n) return 0;
    if (is_stream_object(d, *n)) return n->integer;
    const pdf_value states = doc_resolve(d, *n);
    const pdf_value as = doc_get(d, dict, "AS");
    if (states.k != pdf_value::kind::dict || as.k != pdf_value::kind::name) return 0;
    const pdf_value* s = pdf_get(states, as.bytes);
    return s && is_stream_object(d, *s) ? s->integer : 0;
}

// The /Annots array of page p (resolved), or a value of kind none.
pdf_value annots_of(const doc& d, const page& p) {
    if (!page_may_have_annotations(d, p)) return {};
    return doc_get(d, doc_object(d, p.obj_num), "Annots");
}

// Reads the name tree of destinations under node into ctx.
void read_name_tree(const doc& d, const pdf_value& node, int depth, std::unordered_set<std::int64_t>& seen,
                    link_context& ctx) {
    if (depth > max_field_depth || ctx.dests_by_string.size() >= max_fields) return;
    const pdf_value names = doc_get(d, node, "Names");
    if (names.k == pdf_value::kind::array)
        for (std::size_t k = 0; k + 1 < names.items.size() && ctx.dests_by_string.size() < max_fields; k += 2) {
            const pdf_value key = doc_resolve(d, names.items[k]);
            if (key.k == pdf_value::kind::string) ctx.dests_by_string.try_emplace(key.bytes, names.items[k + 1]);
        }
    const pdf_value kids = doc_get(d, node, "Kids");
    if (kids.k != pdf_value::kind::array) return;
    for (const pdf_value& kid : kids.items) {
        if (kid.k != pdf_value::kind::ref || !seen.insert(kid.integer).second) continue;
        read_name_tree(d, doc_object(d, kid.integer), depth + 1, seen, ctx);
    }
}

void read_names(const doc& d, link_context& ctx) {
    if (ctx.names_read) return;
    ctx.names_read = true;
    const pdf_value catalog = doc_object(d, d.catalog);
    const pdf_value dests = doc_get(d, catalog, "Dests");
    if (dests.k == pdf_value::kind::dict)
        for (const pdf_entry& e : dests.entries)
            if (ctx.dests_by_name.size() < max_fields) ctx.dests_by_name.try_emplace(e.key, e.value);
    const pdf_value tree = doc_get(d, doc_get(d, catalog, "Names"), "Dests");
    std::unordered_set<std::int64_t> seen;
    if (tree.k == pdf_value::kind::dict) read_name_tree(d, tree, 0, seen, ctx);
}

// The page and view of destination v.
link_target destination(const doc& d, const pdf_value& v, link_context& ctx) {
    pdf_value dest = doc_resolve(d, v);
    // A name or string stands for a destination of the catalogue; that
    // one, or a dictionary, holds its array in /D.
    for (int step = 0; step < 3 && dest.k != pdf_value::kind::array; ++step) {
        if (dest.k == pdf_value::kind::name || dest.k == pdf_value::kind::string) {
            read_names(d, ctx);
            const auto& first = dest.k == pdf_value::kind::name ? ctx.dests_by_name : ctx.dests_by_string;
            const auto& second = dest.k == pdf_value::kind::name ? ctx.dests_by_string : ctx.dests_by_name;
            const pdf_value* found = nullptr;
            for (const auto* table : {&first, &second})
                if (!found)
                    if (const auto it = table->find(dest.bytes); it != table->end()) found = &it->second;
            if (!found) return {};
            dest = doc_resolve(d, *found);
        } else if (dest.k == pdf_value::kind::dict) {
            dest = doc_get(d, dest, "D");
        } else {
            return {};
        }
    }
    if (dest.k != pdf_value::kind::array || dest.items.empty()) return {};
    link_target t;
    t.k = link_target::kind::page;
    const pdf_value& where = dest.items[0];
    if (where.k == pdf_value::kind::ref) {
        const auto it = ctx.page_of.find(where.integer);
        if (it != ctx.page_of.end()) t.page = it->second;
    } else if (where.k == pdf_value::kind::integer && where.integer >= 0 && where.integer < d.page_count()) {
        t.page = static_cast<std::int32_t>(where.integer);
    }
    for (std::size_t k = 1; k < dest.items.size() && k < 6; ++k) {
        const pdf_value item = doc_resolve(d, dest.items[k]);
        if (k > 1) t.view += ' ';
        double n;
        if (item.k == pdf_value::kind::name) {
            t.view += '/';
            t.view += name_text(item.bytes);
        } else if (pdf_number(item, n)) {
            t.view += hundredths_text(n);
        } else {
            t.view += "null";
        }
    }
    return t;
}

// The file an action's /F names: a string, or a dictionary's /UF or /F
// (or the older per-system keys).
std::string file_name(const doc& d, const pdf_value& f) {
    const pdf_value v = doc_resolve(d, f);
    if (v.k == pdf_value::kind::string) return text_string_utf8(v.bytes);
    if (v.k != pdf_value::kind::dict) return {};
    for (const char* key : {"UF", "F", "Unix", "DOS", "Mac"}) {
        const pdf_value f = doc_get(d, v, key);
        if (f.k == pdf_value::kind::string) return text_string_utf8(f.bytes);
    }
    return {};
}

field_value value_of(const doc& d, const pdf_value& raw) {
    field_value out;
    if (is_stream_object(d, raw)) {
        // A long text value may be a stream.
        buf data;
        if (doc_stream(d, raw.integer, data)) {
            out.k = field_value::kind::text;
            out.items.push_back(text_string_utf8(data.view()));
        }
        return out;
    }
    const pdf_value v = doc_resolve(d, raw);
    if (v.k == pdf_value::kind::string) {
        out.k = field_value::kind::text;
        out.items.push_back(text_string_utf8(v.bytes));
    } else if (v.k == pdf_value::kind::name) {
        out.k = field_value::kind::name;
        out.items.push_back(name_text(v.bytes));
    } else if (v.k == pdf_value::kind::array) {
        out.k = field_value::kind::list;
        for (const pdf_value& item : v.items) {
            const pdf_value e = doc_resolve(d, item);
            if (e.k == pdf_value::kind::string)
                out.items.push_back(text_string_utf8(e.bytes));
            else if (e.k == pdf_value::kind::name)
                out.items.push_back(name_text(e.bytes));
        }
    }
    return out;
}

// The walk of the field tree.
struct field_walk {
    const doc& d;
    std::vector<form_field> fields;
    std::unordered_set<std::string> names;
    std::unordered_set<std::int64_t> seen;
    // Each annotation's page, by its object number (read at the first
    // widget looked for).
    bool pages_read = false;
    std::unordered_map<std::int64_t, std::int32_t> annot_page;
    link_context ctx;
    bool ctx_read = false;

    std::int32_t page_of_widget(std::int64_t num, const pdf_value& widget) {
        if (!pages_read) {
            pages_read = true;
            for (std::int32_t k = 0; k < d.page_count(); ++k) {
                const pdf_value annots = annots_of(d, d.pages[static_cast<std::size_t>(k)]);
                if (annots.k != pdf_value::kind::array) continue;
                for (const pdf_value& a : annots.items)
                    if (a.k == pdf_value::kind::ref) annot_page.try_emplace(a.integer, k);
            }
        }
        if (num > 0) {
            const auto it = annot_page.find(num);
            if (it != annot_page.end()) return it->second;
        }
        // A widget no page lists may still name its page.
        const pdf_value* p = pdf_get(widget, "P");
        if (!p || p->k != pdf_value::kind::ref) return -1;
        if (!ctx_read) {
            ctx_read = true;
            ctx = link_context_of(d);
        }
        const auto it = ctx.page_of.find(p->integer);
        return it == ctx.page_of.end() ? -1 : it->second;
    }

    // Node `dict` (object num, 0 when direct) under the qualified name
    // `parent`, with what its parents hand down.
    void walk(const pdf_value& dict, std::int64_t num, const std::string& parent, const pdf_value& type,
              const pdf_value& value, int depth) {
        if (depth > max_field_depth || fields.size() >= max_fields || dict.k != pdf_value::kind::dict) return;
        std::string name = parent;
        const pdf_value t = doc_get(d, dict, "T");
        if (t.k == pdf_value::kind::string) {
            if (!name.empty()) name += '.';
            name += text_string_utf8(t.bytes);
        }
        const pdf_value* own_type = pdf_get(dict, "FT");
        const pdf_value ft = own_type ? doc_resolve(d, *own_type) : type;
        const pdf_value* own_value = pdf_get(dict, "V");
        const pdf_value& v = own_value ? *own_value : value;

        // Kids with a /T or /Kids are fields, the others widgets.
        const pdf_value kids = doc_get(d, dict, "Kids");
        std::vector<std::pair<std::int64_t, pdf_value>> children, widgets;
        if (kids.k == pdf_value::kind::array) {
            for (const pdf_value& kid : kids.items) {
                std::int64_t n = 0;
                pdf_value k;
                if (kid.k == pdf_value::kind::ref) {
                    if (!seen.insert(kid.integer).second) continue;
                    n = kid.integer;
                    k = doc_object(d, n);
                } else {
                    k = kid;
                }
                if (k.k != pdf_value::kind::dict) continue;
                if (pdf_get(k, "T") || pdf_get(k, "Kids"))
                    children.emplace_back(n, std::move(k));
                else
                    widgets.emplace_back(n, std::move(k));
            }
        }
        if (children.empty() && !name.empty() && names.insert(name).second) {
            form_field f;
            f.name = name;
            if (ft.k == pdf_value::kind::name) f.type = name_text(ft.bytes);
            // The value a parent hands down has been read in its own
            // object; it is read again here, which costs no more than
            // keeping it read.
            f.value = value_of(d, v);
            if (kids.k != pdf_value::kind::array && (pdf_get(dict, "Rect") || pdf_get(dict, "Subtype")))
                widgets.emplace_back(num, dict);
            for (const auto& [wn, w] : widgets) {
                const std::int32_t pg = page_of_widget(wn, w);
                if (pg < 0) continue;
                f.page = pg;
                read_rect(d, w, f.rect);
                break;
            }
            fields.push_back(std::move(f));
        }
        for (const auto& [cn, c] : children) walk(c, cn, name, ft, v, depth + 1);
    }
};

}  // namespace

std::string text_string_utf8(std::string_view s) {
    std::string out;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (s.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        out.reserve(s.size());
        for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
            char32_t u = static_cast<char32_t>((b(i) << 8) | b(i + 1));
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
                const char32_t lo = static_cast<char32_t>((b(i + 2) << 8) | b(i + 3));
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            utf8_append(out, u);  // a lone surrogate becomes U+FFFD
        }
        return out;
    }
    if (s.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        utf8_append_repaired(out, s.substr(3));
        return out;
    }
    out.reserve(s.size());
    for (const char c : s) utf8_append(out, pdfdoc[static_cast<unsigned char>(c)]);
    return out;
}

bool appearance_matrix(const double (&bbox)[4], const double (&m)[6], const double (&rect)[4], double (&out)[6]) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int k = 0; k < 4; ++k) {
        const double x = bbox[k & 1 ? 2 : 0], y = bbox[k & 2 ? 3 : 1];
        const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
        x0 = k ? std::min(x0, tx) : tx;
        x1 = k ? std::max(x1, tx) : tx;
        y0 = k ? std::min(y0, ty) : ty;
        y1 = k ? std::max(y1, ty) : ty;
    }
    const double bw = x1 - x0, bh = y1 - y0, rw = rect[2] - rect[0], rh = rect[3] - rect[1];
    if (!(bw > 0) || !(bh > 0) || !(rw > 0) || !(rh > 0)) return false;
    const double sx = rw / bw, sy = rh / bh;
    const double v[6] = {sx, 0, 0, sy, rect[0] - x0 * sx, rect[1] - y0 * sy};
    for (int k = 0; k < 6; ++k) {
        if (!std::isfinite(v[k])) return false;
        out[k] = v[k];
    }
    return true;
}

bool annotation::drawn() const {
    return appearance > 0 && (flags & (2 | 32)) == 0 && subtype != "Popup";
}

bool page_may_have_annotations(const doc& d, const page& p) {
    const obj_entry* e = objvec_find(d.objs, p.obj_num);
    return e && obj_text(d.bytes(), *e, text_end::dict).find("/Annots") != std::string_view::npos;
}

std::vector<annotation> page_annotations(const doc& d, const page& p) {
    std::vector<annotation> out;
    try {
        const pdf_value annots = annots_of(d, p);
        if (annots.k != pdf_value::kind::array) return out;
        for (const pdf_value& item : annots.items) {
            if (out.size() >= max_annotations_per_page) break;
            annotation a;
            if (item.k == pdf_value::kind::ref) {
                a.num = item.integer;
                a.dict = doc_object(d, a.num);
            } else {
                a.dict = item;
            }
            if (a.dict.k != pdf_value::kind::dict) continue;
            const pdf_value subtype = doc_get(d, a.dict, "Subtype");
            if (subtype.k == pdf_value::kind::name) a.subtype = subtype.bytes;
            read_rect(d, a.dict, a.rect);
            const pdf_value flags = doc_get(d, a.dict, "F");
            if (flags.k == pdf_value::kind::integer) a.flags = flags.integer;
            a.appearance = normal_appearance(d, a.dict);
            out.push_back(std::move(a));
        }
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return out;
}

std::string link_target_text(const link_target& t) {
    switch (t.k) {
        case link_target::kind::uri: return t.text;
        case link_target::kind::page: {
            std::string s = t.page >= 0 ? "page " + std::to_string(t.page + 1) : std::string("page ?");
            if (!t.view.empty()) s += " " + t.view;
            return s;
        }
        case link_target::kind::file: return "file " + t.text;
        case link_target::kind::action: return "action /" + t.text;
        case link_target::kind::none: break;
    }
    return {};
}

link_context link_context_of(const doc& d) {
    link_context ctx;
    ctx.page_of.reserve(d.pages.size());
    for (std::size_t k = 0; k < d.pages.size(); ++k)
        ctx.page_of.try_emplace(d.pages[k].obj_num, static_cast<std::int32_t>(k));
    return ctx;
}

link_target link_target_of(const doc& d, const pdf_value& annot, link_context& ctx) {
    const pdf_value action = doc_get(d, annot, "A");
    if (action.k == pdf_value::kind::dict) {
        const pdf_value s = doc_get(d, action, "S");
        link_target t;
        if (is_name(s, "URI")) {
            t.k = link_target::kind::uri;
            const pdf_value uri = doc_get(d, action, "URI");
            if (uri.k == pdf_value::kind::string) t.text = text_string_utf8(uri.bytes);
            return t;
        }
        if (is_name(s, "GoTo")) {
            const pdf_value* dest = pdf_get(action, "D");
            return dest ? destination(d, *dest, ctx) : link_target{link_target::kind::page, {}, -1, {}};
        }
        if (is_name(s, "GoToR") || is_name(s, "Launch") || is_name(s, "GoToE")) {
            t.k = link_target::kind::file;
            const pdf_value* f = pdf_get(action, "F");
            if (f) t.text = file_name(d, *f);
            return t;
        }
        t.k = link_target::kind::action;
        if (s.k == pdf_value::kind::name) t.text = name_text(s.bytes);
        return t;
    }
    const pdf_value* dest = pdf_get(annot, "Dest");
    if (dest) return destination(d, *dest, ctx);
    return {};
}

std::vector<form_field> document_fields(const doc& d) {
    field_walk w{d, {}, {}, {}, false, {}, {}, false};
    try {
        const pdf_value form = doc_get(d, doc_object(d, d.catalog), "AcroForm");
        const pdf_value fields = doc_get(d, form, "Fields");
        if (fields.k != pdf_value::kind::array) return {};
        for (const pdf_value& f : fields.items) {
            if (f.k == pdf_value::kind::ref) {
                if (!w.seen.insert(f.integer).second) continue;
                w.walk(doc_object(d, f.integer), f.integer, {}, {}, {}, 0);
            } else {
                w.walk(f, 0, {}, {}, {}, 0);
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return std::move(w.fields);
}

}  // namespace tessary
