// The difference list: the records a comparison appends, in the order it
// finds them, with copies of their diff texts and rectangle arrays.
//
// An allocation failure never stops the comparison.  A record that cannot
// be given room is dropped (the list keeps what it has); a text or an
// array that cannot be copied is left out of its record, which is still
// added.  `identical` is cleared first, so it is 0 even when the record
// itself is dropped.
#include <algorithm>
#include <new>

#include "compare/compare.h"

namespace tessary {

namespace {

// A copy of count rectangles, or an empty list for none (null, a count of
// 0 or below, or no memory for the copy).
std::vector<rect> copy_rects(const rect* src, std::int32_t count) {
    if (!src || count <= 0) return {};
    try {
        return std::vector<rect>(src, src + count);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

bool diff_result_add(diff_result& r, std::int32_t page, const char* type, const char* text,
                     const rect* added, std::int32_t added_count, const rect* removed,
                     std::int32_t removed_count) {
    r.identical = 0;
    if (!reserve_doubling(r.items, 16)) return false;  // 16 records at first, then twice as many
    diff& d = r.items.emplace_back();  // cannot allocate: the room is there
    d.page = d.page_a = d.page_b = page;
    if (type) {
        const std::size_t n = std::min<std::size_t>(std::char_traits<char>::length(type), sizeof d.type - 1);
        std::copy_n(type, n, d.type);
        d.type[n] = '\0';
    }
    if (text) {
        try {
            d.text.emplace(text);
        } catch (const std::bad_alloc&) {
            d.text.reset();
        }
    }
    d.added_rects = copy_rects(added, added_count);
    d.removed_rects = copy_rects(removed, removed_count);
    return true;
}

void diff_result_free(diff_result& r) {
    std::vector<diff>().swap(r.items);
    r.identical = 0;
    r.pages_compared = 0;
}

}  // namespace tessary
