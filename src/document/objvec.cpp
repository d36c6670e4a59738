// The object index container, the arena of expanded object streams and the
// one lookup by number that every reader uses.
#include <algorithm>
#include <new>

#include "document/doc.h"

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
