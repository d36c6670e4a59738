// The object index container, the arena of expanded object streams and the
// one lookup by number that every reader uses.
#include <algorithm>
#include <new>

#include "document/doc.h"
#include "document/xref.h"

#include <map>
#include <unordered_map>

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
        // The scan's own answer for each number, its last entry, and where
        // each file object and each packed object lies.
        std::unordered_map<std::int64_t, std::int32_t> last, at_header;
        std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> packed;
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            const obj_entry& e = v.items[i];
            const auto k = static_cast<std::int32_t>(i);
            last[e.num] = k;
            if (!e.in_objstm)
                at_header.emplace(e.hdr_pos, k);
            else
                packed.emplace(std::pair{e.objstm_entry, e.objstm_index}, k);
        }
        // The entry a file-kind entry of the data names, or -1.
        auto in_file = [&](std::int64_t num, const xref_entry& e) -> std::int32_t {
            const auto it = at_header.find(e.offset);
            return it != at_header.end() && v.items[static_cast<std::size_t>(it->second)].num == num ? it->second : -1;
        };
        for (const auto& [num, k] : last) {
            std::int32_t chosen = k;
            if (const xref_entry* e = x.found ? xref_find(x, num) : nullptr) {
                if (e->k == xref_entry::kind::free) continue;  // freed: gone
                std::int32_t named = -1;
                if (e->k == xref_entry::kind::file) {
                    named = in_file(num, *e);
                } else if (const xref_entry* s = xref_find(x, e->offset); s && s->k == xref_entry::kind::file) {
                    const std::int32_t stream = in_file(e->offset, *s);
                    if (stream >= 0) {
                        const auto it = packed.find({stream, static_cast<std::int32_t>(e->index)});
                        if (it != packed.end() && v.items[static_cast<std::size_t>(it->second)].num == num) named = it->second;
                    }
                }
                if (named >= 0) chosen = named;
            }
            v.first.emplace_back(num, chosen);
        }
        std::sort(v.first.begin(), v.first.end());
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

}  // namespace tessary
