// The difference list: the records a comparison appends, in the order it
// finds them, each a kind and the payload of that kind, with copies of
// their diff texts and rectangle arrays.
//
// An allocation failure never stops the comparison.  A record that cannot
// be given room is dropped (the list keeps what it has); a text or an
// array that cannot be copied is left out of its record, which is still
// added.  `identical` is cleared first, so it is 0 even when the record
// itself is dropped.
#include <algorithm>
#include <new>

#include "compare/compare.h"
#include "foundation/mem.h"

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

std::optional<diff_kind> diff_kind_of(std::string_view name) {
    const auto at = std::find(diff_kind_names.begin(), diff_kind_names.end(), name);
    if (at == diff_kind_names.end()) return std::nullopt;
    return static_cast<diff_kind>(at - diff_kind_names.begin());
}

std::string style_colour_name(std::int32_t colour) {
    if (colour == word_style::pattern) return "pattern";
    if (colour < 0) return "other";
    static constexpr char hex[] = "0123456789abcdef";
    std::string s = "#";
    for (int shift = 20; shift >= 0; shift -= 4) s += hex[(colour >> shift) & 15];
    return s;
}

std::string_view image_change_name(image_diff::change c) {
    switch (c) {
        case image_diff::change::moved: return "moved";
        case image_diff::change::replaced: return "replaced";
        case image_diff::change::resized: return "resized";
        case image_diff::change::transformed: return "transformed";
        case image_diff::change::none: break;
    }
    return {};
}

diff_payload diff_payload_of(diff_kind k) {
    switch (k) {
        case diff_kind::text_added:
        case diff_kind::text_removed:
        case diff_kind::text_changed: return text_diff{};
        case diff_kind::dimensions_changed: return size_diff{};
        case diff_kind::rotation_changed: return rotation_diff{};
        case diff_kind::image_added:
        case diff_kind::image_removed:
        case diff_kind::image_changed: return image_diff{};
        case diff_kind::field_changed: return field_diff{};
        case diff_kind::link_changed: return link_diff{};
        case diff_kind::text_moved: return move_diff{};
        case diff_kind::style_changed: return style_diff{};
        case diff_kind::content_changed: return drawing_diff{};
        case diff_kind::page_added:
        case diff_kind::page_removed:
        case diff_kind::page_moved: break;
    }
    return std::monostate{};
}

std::size_t diff_change_count(const diff& d) {
    if (const style_diff* s = d.as<style_diff>(); s && !s->words.empty()) return s->words.size();
    const text_diff* t = d.as<text_diff>();
    return t && !t->changes.empty() ? t->changes.size() : 1;
}

diff_marks marks_of(const diff& d) {
    if (const text_diff* t = d.as<text_diff>()) return {t->added_rects, t->removed_rects};
    // A drawing is marked where each page changed: the second page's
    // regions as added, the first's as removed.
    if (const drawing_diff* g = d.as<drawing_diff>()) return {g->regions_b, g->regions_a};
    if (const image_diff* i = d.as<image_diff>()) {
        // An added or changed image is marked where the second page shows
        // it, a removed one where the first did.
        if (d.kind == diff_kind::image_removed) return {{}, std::span<const rect>(&i->box_a, 1)};
        return {std::span<const rect>(&i->box_b, 1), {}};
    }
    // Moved words are marked where they arrive, on the page the record is on.
    if (const move_diff* m = d.as<move_diff>()) return {m->box_b, {}};
    // A style change is marked where the second page shows the words.
    if (const style_diff* s = d.as<style_diff>()) return {s->boxes_b, {}};
    const annotation_place* where = nullptr;
    if (const field_diff* f = d.as<field_diff>()) where = &f->where;
    if (const link_diff* l = d.as<link_diff>()) where = &l->where;
    if (!where || where->side == mark_side::none) return {};
    const std::span<const rect> box(&where->box, 1);
    return where->side == mark_side::second ? diff_marks{box, {}} : diff_marks{{}, box};
}

diff* diff_result_push(diff_result& r, std::int32_t page, diff_kind k) {
    r.identical = 0;
    if (!reserve_doubling(r.items, 16)) return nullptr;  // 16 records at first, then twice as many
    diff& d = r.items.emplace_back();  // cannot allocate: the room is there
    d.page = d.page_a = d.page_b = page;
    d.kind = k;
    d.payload = diff_payload_of(k);
    return &d;
}

bool diff_result_add(diff_result& r, std::int32_t page, const char* type, const char* text,
                     const rect* added, std::int32_t added_count, const rect* removed,
                     std::int32_t removed_count) {
    r.identical = 0;
    const std::optional<diff_kind> k = diff_kind_of(type ? std::string_view(type) : std::string_view());
    if (!k) return false;
    diff* d = diff_result_push(r, page, *k);
    if (!d) return false;
    if (text_diff* t = d->as<text_diff>()) {
        if (text) {
            try {
                t->text.emplace(text);
            } catch (const std::bad_alloc&) {
                t->text.reset();
            }
        }
        t->added_rects = copy_rects(added, added_count);
        t->removed_rects = copy_rects(removed, removed_count);
    } else if (image_diff* i = d->as<image_diff>()) {
        if (added && added_count > 0) i->box_b = added[0];
        if (removed && removed_count > 0) i->box_a = removed[0];
    }
    return true;
}

void diff_result_free(diff_result& r) {
    std::vector<diff>().swap(r.items);
    r.identical = 0;
    r.pages_compared = 0;
}

}  // namespace tessary
