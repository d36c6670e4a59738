// Resource carry-over: the page resources, the table of objects copied into
// the report, the renumbering of references and the copied objects.
//
// References are recognised textually — a run of digits, white space, a
// generation and the letter R — so nothing is parsed into an object model;
// the only change made to a copied text is the rewriting of references.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "document/annots.h"
#include "document/content.h"
#include "document/resolve.h"
#include "foundation/scan.h"
#include "visual/visual.h"

namespace tessary {

namespace {

// Reads the decimal run at i (which holds a digit); the value wraps on
// overflow.  Leaves i after the last digit.
std::int64_t read_digits(std::string_view s, std::int64_t& i) {
    std::uint64_t v = 0;
    while (i < slen(s) && is_digit(at(s, i))) v = v * 10u + (at(s, i++) - '0');
    return static_cast<std::int64_t>(v);
}

// True when the byte after an "R" at r ends the reference.
bool r_ends(std::string_view s, std::int64_t r) { return r + 1 >= slen(s) || !is_alnum(at(s, r + 1)); }

// The three-part reference "N G R" whose N starts at i: the position one
// past the R, or -1.
std::int64_t full_ref_end(std::string_view s, std::int64_t i) {
    const std::int64_t n = slen(s);
    std::int64_t p = i;
    while (p < n && is_digit(at(s, p))) ++p;
    const std::int64_t after_num = p;
    while (p < n && is_ws(at(s, p))) ++p;
    if (p == after_num || p >= n || !is_digit(at(s, p))) return -1;
    while (p < n && is_digit(at(s, p))) ++p;
    while (p < n && is_ws(at(s, p))) ++p;
    if (p >= n || at(s, p) != 'R' || !r_ends(s, p)) return -1;
    return p + 1;
}

// The text of an object as the copier reads it: a stream object's
// dictionary only, never its data.
std::string_view object_text(std::string_view file, const obj_entry& e) {
    return obj_text(file, e, text_end::dict);
}

}  // namespace

std::int64_t new_number(const copy_map& map, std::int64_t old) {
    auto it = std::find(map.old_nums.begin(), map.old_nums.end(), old);
    if (it == map.old_nums.end()) return 0;
    return map.new_nums[static_cast<std::size_t>(it - map.old_nums.begin())];
}

namespace {

// Above this many object numbers the `seen` marks are not worth their
// memory; repeats are then found by searching the work list, which gives
// the same table.
constexpr std::int64_t seen_limit = std::int64_t{1} << 27;

}  // namespace

std::string_view page_search_text(std::string_view file, const obj_entry& e) {
    if (e.in_objstm) return e.text ? std::string_view(e.text, static_cast<std::size_t>(e.text_len)) : std::string_view();
    // An object without "endobj" ends where the next object's header is.
    const std::int64_t end = e.endobj_pos > 0 ? e.endobj_pos : e.extent_end;
    if (end > 0 && end <= slen(file)) return file.substr(0, static_cast<std::size_t>(end));
    return file;
}

std::optional<std::string> page_resources_dict(std::string_view file, const objvec& objects,
                                               std::string_view search) {
    // Start after the last "endobj" of the search text: with the file cut at
    // the page's own "endobj" that skips everything before the page object.
    std::int64_t start = 0;
    const std::size_t last = search.rfind("endobj");
    if (last != std::string_view::npos) start = static_cast<std::int64_t>(last) + 6;
    const std::int64_t name = find_name(search, start, slen(search), "Resources");
    if (name < 0) return std::nullopt;
    std::int64_t p = skip_ws(search, name + 10);
    if (p >= slen(search)) return std::nullopt;
    if (p + 1 < slen(search) && search[static_cast<std::size_t>(p)] == '<' &&
        search[static_cast<std::size_t>(p + 1)] == '<')
        return dict_text_at(search, p);
    if (!is_digit(at(search, p))) return std::nullopt;
    const std::int64_t num = parse_int_at(search, p);
    if (num < 1) return std::nullopt;
    const obj_entry* e = objvec_find(objects, num);
    if (!e) return std::nullopt;
    if (e->in_objstm) {
        if (!e->text || e->text_len < 2) return std::nullopt;
        const std::string_view t(e->text, static_cast<std::size_t>(e->text_len));
        for (std::int64_t q = 0; q + 2 <= slen(t); ++q)
            if (kw_at(t, q, "<<")) return dict_text_at(t, q);
        return std::nullopt;
    }
    if (e->body_pos < 0) return std::nullopt;
    const std::string_view text = obj_text(file, *e, text_end::dict);
    return dict_text_at(file.substr(0, static_cast<std::size_t>(e->body_pos) + text.size()), e->body_pos);
}

int collect_text_refs(std::string_view text, std::span<std::int64_t> out) {
    const std::int64_t n = slen(text);
    const std::int64_t cap = static_cast<std::int64_t>(out.size());
    if (n <= 0 || cap <= 0) return 0;
    int found = 0;
    std::int64_t i = 0;
    while (i < n && found < cap) {
        if (!is_digit(at(text, i))) {
            ++i;
            continue;
        }
        const std::int64_t num = read_digits(text, i);
        if (i >= n) break;  // the run of digits reaches the end
        const std::int64_t after_num = i;
        std::int64_t p = i;
        while (p < n && is_ws(at(text, p))) ++p;
        if (p < n && is_digit(at(text, p))) {
            while (p < n && is_digit(at(text, p))) ++p;
            while (p < n && is_ws(at(text, p))) ++p;
        }
        if (p < n && at(text, p) == 'R' && r_ends(text, p)) {
            out[static_cast<std::size_t>(found++)] = num;
            i = p + 1;
        } else {
            i = after_num;
        }
    }
    return found;
}

owned_text remap_res_text(std::string_view text, const copy_map& map) {
    owned_text r;
    const std::size_t n = text.size();
    if (n > (SIZE_MAX - 129) / 5) return r;
    // Five times the text is room for any rewriting: the shortest reference
    // "1 0R" becomes at most 14 bytes.
    const std::size_t area = 5 * n + 128;
    r.data = bytes_alloc(area);
    if (!r.data) return r;
    char* out = reinterpret_cast<char*>(r.data.get());
    std::size_t o = 0;
    std::int64_t i = 0;
    while (i < slen(text)) {
        if (!is_digit(at(text, i))) {
            out[o++] = text[static_cast<std::size_t>(i++)];
            continue;
        }
        const std::int64_t start = i;
        const std::int64_t end = full_ref_end(text, i);
        std::int64_t num_end = start;
        const std::int64_t num = read_digits(text, num_end);
        const std::int64_t m = end > 0 ? new_number(map, num) : 0;
        if (m > 0) {
            char ref[40];
            int k = std::snprintf(ref, sizeof ref, "%lld 0 R", static_cast<long long>(m));
            std::memcpy(out + o, ref, static_cast<std::size_t>(k));
            o += static_cast<std::size_t>(k);
            i = end;
        } else {
            std::memcpy(out + o, text.data() + start, static_cast<std::size_t>(num_end - start));
            o += static_cast<std::size_t>(num_end - start);
            i = num_end;
        }
    }
    out[o] = '\0';
    r.len = o;
    return r;
}

namespace {

// The references of the given pages' own /Resources, in page order, into
// seeds (at most its size over all pages); returns how many.
int resource_seeds(const doc& d, std::span<const page> pages, std::span<std::int64_t> seeds) {
    const std::string_view file = d.bytes();
    int nseeds = 0;
    for (const page& p : pages) {
        if (nseeds >= static_cast<int>(seeds.size())) break;
        const obj_entry* e = objvec_find(d.objs, p.obj_num);
        if (!e) continue;
        std::optional<std::string> res = page_resources_dict(file, d.objs, page_search_text(file, *e));
        if (!res) continue;
        nseeds += collect_text_refs(*res, seeds.subspan(static_cast<std::size_t>(nseeds)));
    }
    return nseeds;
}

// The appearances the viewer draws over the pages, with a budget of their
// own (copy_appearance_limit).  May throw std::bad_alloc.
std::vector<std::int64_t> drawn_appearances(const doc& d, std::span<const page> pages) {
    std::vector<std::int64_t> shown;
    for (const page& p : pages) {
        if (shown.size() >= copy_appearance_limit) break;
        if (!page_may_have_annotations(d, p)) continue;
        for (const annotation& a : page_annotations(d, p))
            if (a.drawn() && shown.size() < copy_appearance_limit) shown.push_back(a.appearance);
    }
    return shown;
}

// The objects of the table in the order they are found, each once: one
// mark per object number of the document, or (past seen_limit, or without
// memory for the marks) a search of the list, which gives the same list.
// The list's room is reserved up front, so adding never allocates.
struct work_list {
    std::vector<std::int64_t> list;
    bytes_ptr seen;
    std::int64_t max = -1;

    [[nodiscard]] bool marked(std::int64_t v) const { return seen && v >= 0 && v <= max; }
    [[nodiscard]] bool has(std::int64_t v) const {
        return marked(v) ? seen[static_cast<std::size_t>(v)] != 0 : std::find(list.begin(), list.end(), v) != list.end();
    }
    void add(std::int64_t v) {
        list.push_back(v);  // within the reserved room: cannot throw
        if (marked(v)) seen[static_cast<std::size_t>(v)] = 1;
    }
};

// Follows the references of the objects in the list, copy_pass_limit steps
// from the seeds at most, copy_refs_per_object of each object, adding each
// object not yet listed while the list holds fewer than `limit`.
void follow_references(const doc& d, work_list& w, std::size_t limit) {
    const std::string_view file = d.bytes();
    std::array<std::int64_t, copy_refs_per_object> refs{};
    std::size_t from = 0, to = w.list.size();
    for (int pass = 0; pass < copy_pass_limit && from < to; ++pass) {
        for (std::size_t k = from; k < to; ++k) {
            const obj_entry* e = objvec_find(d.objs, w.list[k]);
            if (!e) continue;
            const int got = collect_text_refs(object_text(file, *e), refs);
            for (int r = 0; r < got; ++r) {
                const std::int64_t v = refs[static_cast<std::size_t>(r)];
                if (w.has(v) || w.list.size() >= limit) continue;
                w.add(v);
            }
        }
        from = to;
        to = w.list.size();
    }
}

}  // namespace

bool build_copy_map(const doc& d, std::span<const page> pages, std::int64_t first_new, copy_map& map,
                    const reading& how) {
    map.old_nums.clear();
    map.new_nums.clear();
    std::array<std::int64_t, copy_seed_limit> seeds{};
    const int nseeds = resource_seeds(d, pages, seeds);
    std::vector<std::int64_t> shown;
    try {
        if (how.annotations) shown = drawn_appearances(d, pages);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (nseeds == 0 && shown.empty()) return true;

    const std::size_t limit = copy_entry_limit + (how.annotations ? copy_appearance_limit : 0);
    work_list w;
    try {
        w.list.reserve(limit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The seeds all go in, repeats too; the appearances only once each.
    w.list.assign(seeds.begin(), seeds.begin() + std::min(nseeds, copy_seed_limit));
    w.max = d.max_objnum;
    if (w.max >= 0 && w.max < seen_limit) w.seen = bytes_calloc(static_cast<std::size_t>(w.max) + 1);
    for (const std::int64_t s : w.list)
        if (w.marked(s)) w.seen[static_cast<std::size_t>(s)] = 1;
    for (const std::int64_t s : shown)
        if (!w.has(s)) w.add(s);
    follow_references(d, w, limit);

    try {
        map.new_nums.reserve(w.list.size());
        for (std::size_t i = 0; i < w.list.size(); ++i)
            map.new_nums.push_back(first_new + static_cast<std::int64_t>(i));
        map.old_nums = std::move(w.list);
    } catch (const std::bad_alloc&) {
        map.old_nums.clear();
        map.new_nums.clear();
        return false;
    }
    return true;
}

namespace {

// Appends text renumbered through the map, or unchanged when the
// renumbering cannot get memory.
void put_remapped(pdf_out& out, std::string_view text, const copy_map& map) {
    owned_text t = remap_res_text(text, map);
    out.put(t ? t.view() : text);
}

std::string_view range(std::string_view file, std::int64_t from, std::int64_t to) {
    from = std::clamp<std::int64_t>(from, 0, slen(file));
    to = std::clamp<std::int64_t>(to, 0, slen(file));
    if (to <= from) return {};
    return file.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// Drops every /Crypt filter of a stream dictionary, and its parameters:
// the copy's data is decrypted already.
void drop_crypt_filter(pdf_value& dict) {
    pdf_value* filters = nullptr;
    pdf_value* parms = nullptr;
    for (pdf_entry& e : dict.entries) {
        if (e.key == "Filter") filters = &e.value;
        if (e.key == "DecodeParms") parms = &e.value;
    }
    if (!filters) return;
    if (filters->k == pdf_value::kind::name && filters->bytes == "Crypt") {
        std::erase_if(dict.entries, [](const pdf_entry& e) { return e.key == "Filter" || e.key == "DecodeParms"; });
        return;
    }
    if (filters->k != pdf_value::kind::array) return;
    for (std::size_t k = filters->items.size(); k-- > 0;) {
        const pdf_value& f = filters->items[k];
        if (f.k != pdf_value::kind::name || f.bytes != "Crypt") continue;
        filters->items.erase(filters->items.begin() + static_cast<std::ptrdiff_t>(k));
        if (parms && parms->k == pdf_value::kind::array && k < parms->items.size())
            parms->items.erase(parms->items.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

// An object of an encrypted document, copied decrypted: its value written
// out again with the strings decrypted and, for a stream, the stored data
// decrypted (its other filters kept) with its /Length set to what is
// written.  A stream whose data cannot be decrypted is copied empty.
void write_decrypted(const doc& d, const obj_entry& e, const copy_map& map, pdf_out& out) {
    try {
        pdf_value v = doc_object(d, e.num);
        std::vector<std::uint8_t> data;
        const bool stream = e.is_stream && v.k == pdf_value::kind::dict;
        if (stream) {
            if (!stream_stored_plain(d, e, data)) data.clear();
            drop_crypt_filter(v);
            std::erase_if(v.entries, [](const pdf_entry& x) { return x.key == "Length"; });
            pdf_value length;
            length.k = pdf_value::kind::integer;
            length.integer = static_cast<std::int64_t>(data.size());
            v.entries.push_back({"Length", std::move(length)});
        }
        std::string text;
        pdf_write(v, text);
        put_remapped(out, text, map);
        if (stream) {
            out.put("\nstream\n");
            out.put(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            out.put("\nendstream");
        }
        out.put("\nendobj\n");
    } catch (const std::bad_alloc&) {
        out.lost = true;
        out.put("null\nendobj\n");
    }
}

}  // namespace

std::optional<std::string> plain_resources_dict(const doc& d, const page& p) {
    try {
        const pdf_value pv = doc_object(d, p.obj_num);
        const pdf_value* res = pdf_get(pv, "Resources");
        if (!res) return std::nullopt;
        const pdf_value r = res->k == pdf_value::kind::ref ? doc_object(d, res->integer) : *res;
        if (r.k != pdf_value::kind::dict) return std::nullopt;
        std::string text;
        pdf_write(r, text);
        return text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void write_copied_objects(const doc& d, const copy_map& map, pdf_out& out,
                          std::vector<std::int64_t>& obj_offsets) {
    const std::string_view file = d.bytes();
    for (std::size_t i = 0; i < map.old_nums.size(); ++i) {
        const std::int64_t m = map.new_nums[i];
        if (m >= 0 && static_cast<std::uint64_t>(m) < obj_offsets.size())
            obj_offsets[static_cast<std::size_t>(m)] = out.len();
        out.put_int(m);
        out.put(" 0 obj\n");
        const obj_entry* e = objvec_find(d.objs, map.old_nums[i]);
        if (!e) {
            // A missing object reads as null, as the format defines it.
            out.put("null\nendobj\n");
            continue;
        }
        if (e->in_objstm) {
            put_remapped(out, object_text(file, *e), map);
            out.put("\nendobj\n");
        } else if (d.sec.active) {
            write_decrypted(d, *e, map, out);
        } else if (e->is_stream) {
            if (e->body_pos >= 0) put_remapped(out, range(file, e->body_pos, e->stream_pos), map);
            out.put("stream\n");
            out.put(range(file, e->data_start, e->data_end));
            out.put("\nendstream\nendobj\n");
        } else {
            // The body starts after the header "N G obj" read again.
            std::int64_t p = e->hdr_pos;
            parse_int_at(file, p);
            p = skip_ws(file, p);
            if (p < slen(file) && is_digit(at(file, p))) {
                parse_int_at(file, p);
                p = skip_ws(file, p);
            }
            if (kw_at(file, p, "obj")) p = skip_ws(file, p + 3);
            std::string_view body;
            const std::int64_t end = e->endobj_pos > 0 ? e->endobj_pos : e->extent_end;
            if (end > p) body = range(file, p, end);
            put_remapped(out, body, map);
            out.put("\nendobj\n");
        }
    }
}

}  // namespace tessary
