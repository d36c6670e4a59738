// The object index container, the arena of expanded object streams and the
// one lookup by number that every reader uses.
#include <algorithm>
#include <new>

#include "document/doc.h"
#include "document/xref.h"
#include "foundation/scan.h"

namespace tessary {

void objvec_push(objvec& v, const obj_entry& e) {
    // When the index cannot grow the entry is dropped; it keeps what it has.
    if (reserve_doubling(v.items, 64)) v.items.push_back(e);
}

void objvec_index(objvec& v) {
    v.first.clear();
    try {
        v.first.reserve(v.items.size());
        for (std::size_t i = 0; i < v.items.size(); ++i)
            v.first.emplace_back(v.items[i].num, static_cast<std::int32_t>(i));
        // A stable sort keeps equal numbers in index order, so the first of
        // each run is the entry a linear search would find.
        std::stable_sort(v.first.begin(), v.first.end(),
                         [](const auto& l, const auto& r) { return l.first < r.first; });
        auto last = std::unique(v.first.begin(), v.first.end(),
                                [](const auto& l, const auto& r) { return l.first == r.first; });
        v.first.erase(last, v.first.end());
    } catch (const std::bad_alloc&) {
        v.first.clear();  // lookups fall back to the linear search
    }
}

void objvec_index_newest(objvec& v, const xref_data& x) {
    v.first.clear();
    try {
        // The scan's own answer for each number, its last entry (the last of
        // a run of equal numbers, sorted stably); where each file object's
        // header lies; each packed object by its stream and place.
        std::vector<std::pair<std::int64_t, std::int32_t>> by_num, at_header;
        std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::int32_t>> packed;
        by_num.reserve(v.items.size());
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            const obj_entry& e = v.items[i];
            const auto k = static_cast<std::int32_t>(i);
            by_num.emplace_back(e.num, k);
            if (!e.in_objstm)
                at_header.emplace_back(e.hdr_pos, k);
            else
                packed.push_back({{e.objstm_entry, e.objstm_index}, k});
        }
        const auto by_first = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(by_num.begin(), by_num.end(), by_first);
        std::stable_sort(at_header.begin(), at_header.end(), by_first);
        std::stable_sort(packed.begin(), packed.end(), by_first);
        // The entry a file-kind entry of the data names, or -1.
        auto in_file = [&](std::int64_t num, const xref_entry& e) -> std::int32_t {
            const auto it = std::lower_bound(at_header.begin(), at_header.end(), e.offset,
                                             [](const auto& p, std::int64_t o) { return p.first < o; });
            return it != at_header.end() && it->first == e.offset && v.items[static_cast<std::size_t>(it->second)].num == num
                       ? it->second
                       : -1;
        };
        for (std::size_t i = 0; i < by_num.size(); ++i) {
            if (i + 1 < by_num.size() && by_num[i + 1].first == by_num[i].first) continue;  // not the last of its number
            const std::int64_t num = by_num[i].first;
            std::int32_t chosen = by_num[i].second;
            if (const xref_entry* e = x.found ? xref_find(x, num) : nullptr) {
                if (e->k == xref_entry::kind::free) continue;  // freed: gone
                std::int32_t named = -1;
                if (e->k == xref_entry::kind::file) {
                    named = in_file(num, *e);
                } else if (const xref_entry* s = xref_find(x, e->offset); s && s->k == xref_entry::kind::file) {
                    const std::int32_t stream = in_file(e->offset, *s);
                    if (stream >= 0) {
                        const std::pair<std::int32_t, std::int32_t> key{stream, static_cast<std::int32_t>(e->index)};
                        const auto it = std::lower_bound(packed.begin(), packed.end(), key,
                                                         [](const auto& p, const auto& k) { return p.first < k; });
                        if (it != packed.end() && it->first == key && v.items[static_cast<std::size_t>(it->second)].num == num)
                            named = it->second;
                    }
                }
                if (named >= 0) chosen = named;
            }
            v.first.emplace_back(num, chosen);
        }
    } catch (const std::bad_alloc&) {
        objvec_index(v);
    }
}

const obj_entry* objvec_find(const objvec& v, std::int64_t num) {
    if (!v.first.empty()) {
        auto it = std::lower_bound(v.first.begin(), v.first.end(), num,
                                   [](const auto& l, std::int64_t n) { return l.first < n; });
        if (it != v.first.end() && it->first == num) return &v.items[static_cast<std::size_t>(it->second)];
        return nullptr;
    }
    for (const obj_entry& e : v.items)
        if (e.num == num) return &e;
    return nullptr;
}

std::uint8_t* arena_alloc(arena& a, std::size_t size) {
    bytes_ptr block = bytes_alloc(size);
    if (!block) return nullptr;
    if (!reserve_doubling(a.blocks, 8)) return nullptr;  // `block` releases it
    a.blocks.push_back(std::move(block));
    return a.blocks.back().get();
}

bool arena_adopt(arena& a, bytes_ptr block) {
    if (!block || !reserve_doubling(a.blocks, 8)) return false;
    a.blocks.push_back(std::move(block));
    return true;
}

std::string_view obj_text(std::string_view file, const obj_entry& e, text_end end) {
    if (e.in_objstm) return e.text ? std::string_view(e.text, static_cast<std::size_t>(e.text_len)) : std::string_view();
    const std::int64_t n = static_cast<std::int64_t>(file.size());
    if (e.body_pos < 0 || e.body_pos > n) return {};
    std::int64_t stop = e.extent_end > 0 ? e.extent_end : n;
    if (end == text_end::dict && e.stream_pos > 0)
        stop = e.stream_pos;
    else if (e.endobj_pos > 0)
        stop = e.endobj_pos;
    if (stop > n) stop = n;
    if (stop < e.body_pos) return {};
    return file.substr(static_cast<std::size_t>(e.body_pos), static_cast<std::size_t>(stop - e.body_pos));
}

std::int64_t obj_generation(std::string_view file, const obj_entry& e) {
    if (e.in_objstm) return 0;
    std::int64_t p = e.hdr_pos;
    if (parse_int_at(file, p) < 0) return 0;
    const std::int64_t gen = parse_int_at(file, p);
    return gen > 0 ? gen : 0;
}

}  // namespace tessary
