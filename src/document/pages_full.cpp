// The page tree as the full reading walks it: values read as values, so a
// /Contents that names an array, a /Rotate or a /MediaBox number that is a
// reference, and /Kids that is a reference are followed; a page listed
// twice is two pages, as viewers show it, while a node that appears among
// its own ancestors is not walked again.  The walk also reads the /CropBox,
// which a page inherits as it inherits its /MediaBox, and this file says
// what part of the page a viewer shows from the two.
//
// A tree whose nodes are shared can name exponentially many pages; the walk
// stops after 1,048,576 pages or 4,194,304 node visits.
//
// Format notes:
// - A box is any two opposite corners, in either order: [612 792 0 0] is
//   the same box as [0 0 612 792].
// - A box that is not four numbers is no box: the node then gives none and
//   the inherited one stays.
// - The CropBox may reach beyond the MediaBox; only the overlap is shown,
//   and where there is no overlap viewers show the MediaBox.
#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "document/doc.h"
#include "document/resolve.h"
#include "foundation/error.h"

namespace tessary {

namespace {

constexpr int max_depth = 64;
constexpr std::size_t max_content_refs = 64;
constexpr std::size_t max_pages = std::size_t{1} << 20;
constexpr std::size_t max_visits = std::size_t{1} << 22;

struct box {
    double x = 0, y = 0, w = 612, h = 792;
};

struct walker {
    doc& d;
    std::vector<page>& pages;
    std::vector<std::int64_t> path;  // the nodes above the one walked
    std::size_t visits = 0;

    std::string name_of(const pdf_value& v, std::string_view key) {
        const pdf_value n = doc_get(d, v, key);
        return n.k == pdf_value::kind::name ? n.bytes : std::string();
    }

    // The node's own box under `key` into b, when it holds four numbers
    // (the array, or any of them, may be a reference); false, b untouched,
    // otherwise.
    bool read_box(const pdf_value& node, std::string_view key, box& b) {
        const pdf_value a = doc_get(d, node, key);
        if (a.k != pdf_value::kind::array || a.items.size() < 4) return false;
        double v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = doc_number(d, a.items[static_cast<std::size_t>(k)], NAN);
            if (!std::isfinite(v[k])) return false;
        }
        b.x = std::min(v[0], v[2]);
        b.y = std::min(v[1], v[3]);
        b.w = std::fabs(v[2] - v[0]);
        b.h = std::fabs(v[3] - v[1]);
        return true;
    }

    std::vector<std::int64_t> contents(const pdf_value& node) {
        std::vector<std::int64_t> refs;
        const pdf_value* c = pdf_get(node, "Contents");
        if (!c) return refs;
        pdf_value list;
        if (c->k == pdf_value::kind::ref) {
            // A reference names a stream, or an array of streams.
            const pdf_value target = doc_resolve(d, *c);
            if (target.k != pdf_value::kind::array) {
                refs.push_back(c->integer);
                return refs;
            }
            list = target;
        } else if (c->k == pdf_value::kind::array) {
            list = *c;
        }
        for (const pdf_value& item : list.items)
            if (item.k == pdf_value::kind::ref && item.integer > 0 && refs.size() < max_content_refs)
                refs.push_back(item.integer);
        return refs;
    }

    // `crop` is the CropBox inherited from above, when has_crop is set.
    void walk(std::int64_t num, box b, bool has_crop, box crop, std::int32_t rotation, int depth) {
        if (num < 1 || depth > max_depth || pages.size() >= max_pages || ++visits > max_visits) return;
        for (const std::int64_t up : path)
            if (up == num) return;  // a loop
        const pdf_value node = doc_object(d, num);
        if (node.k != pdf_value::kind::dict) return;
        read_box(node, "MediaBox", b);
        if (read_box(node, "CropBox", crop)) has_crop = true;
        if (const pdf_value* r = pdf_get(node, "Rotate")) {
            const double v = doc_number(d, *r, NAN);
            if (std::isfinite(v) && std::fabs(v) < 1e9) rotation = static_cast<std::int32_t>(v);
        }
        const std::string type = name_of(node, "Type");
        if (type == "Page" || (type.empty() && pdf_get(node, "Contents"))) {
            page p;
            p.obj_num = num;
            p.box_x = b.x;
            p.box_y = b.y;
            p.box_w = b.w;
            p.box_h = b.h;
            p.rotation = ((rotation % 360) + 360) % 360;
            p.content_refs = contents(node);
            p.has_crop = has_crop;
            if (has_crop) {
                p.crop_x = crop.x;
                p.crop_y = crop.y;
                p.crop_w = crop.w;
                p.crop_h = crop.h;
            }
            if (reserve_doubling(pages, 16)) pages.push_back(std::move(p));
            return;
        }
        const pdf_value kids = doc_get(d, node, "Kids");
        if (kids.k != pdf_value::kind::array) return;
        path.push_back(num);
        for (const pdf_value& kid : kids.items) {
            if (kid.k == pdf_value::kind::dict) {
                d.inline_kids = true;  // a page written inline cannot be listed
                continue;
            }
            if (kid.k == pdf_value::kind::ref) walk(kid.integer, b, has_crop, crop, rotation, depth + 1);
        }
        path.pop_back();
    }
};

}  // namespace

page_box visible_box(const page& p) {
    const page_box media{p.box_x, p.box_y, p.box_w, p.box_h};
    if (!p.has_crop) return media;
    // The overlap by its corners.  A far corner that overflows to infinity
    // loses to the other box's, and a comparison with NaN fails, so only an
    // overlap of some area passes.
    const double x0 = std::max(p.crop_x, p.box_x), y0 = std::max(p.crop_y, p.box_y);
    const double x1 = std::min(p.crop_x + p.crop_w, p.box_x + p.box_w);
    const double y1 = std::min(p.crop_y + p.crop_h, p.box_y + p.box_h);
    if (!(x1 > x0) || !(y1 > y0)) return media;
    return page_box{x0, y0, x1 - x0, y1 - y0};
}

page_box shown_box(const page& p, const reading& how) {
    return how.drawing ? visible_box(p) : page_box{p.box_x, p.box_y, p.box_w, p.box_h};
}

void doc_list_pages_full(doc& d) {
    d.catalog = d.root > 0 ? d.root : 0;
    if (d.catalog <= 0) {
        // No /Root: the first object that is a catalog.
        for (const obj_entry& e : d.objs.items) {
            const pdf_value v = doc_object(d, e.num);
            const pdf_value* t = pdf_get(v, "Type");
            if (t && t->k == pdf_value::kind::name && t->bytes == "Catalog") {
                d.catalog = e.num;
                break;
            }
        }
    }
    if (d.catalog <= 0) return;
    const pdf_value catalog = doc_object(d, d.catalog);
    const pdf_value* root = pdf_get(catalog, "Pages");
    if (!root || root->k != pdf_value::kind::ref) return;
    d.page_tree_found = objvec_find(d.objs, root->integer) != nullptr;
    try {
        walker w{d, d.pages, {}, 0};
        w.walk(root->integer, box{}, false, box{}, 0, 0);
    } catch (const std::bad_alloc&) {
        // The pages listed so far stay.
    }
}

}  // namespace tessary
