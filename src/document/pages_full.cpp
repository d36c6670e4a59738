// The page tree as the full reading walks it: values read as values, so a
// /Contents that names an array, a /Rotate or a /MediaBox number that is a
// reference, and /Kids that is a reference are followed; a page listed
// twice is two pages, as viewers show it, while a node that appears among
// its own ancestors is not walked again.
//
// A tree whose nodes are shared can name exponentially many pages; the walk
// stops after 1,048,576 pages or 4,194,304 node visits.
#include <cmath>
#include <new>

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
    const doc& d;
    std::vector<page>& pages;
    std::vector<std::int64_t> path;  // the nodes above the one walked
    std::size_t visits = 0;

    std::string name_of(const pdf_value& v, std::string_view key) {
        const pdf_value n = doc_get(d, v, key);
        return n.k == pdf_value::kind::name ? n.bytes : std::string();
    }

    // The node's own /MediaBox, when it holds four numbers.
    void media_box(const pdf_value& node, box& b) {
        const pdf_value a = doc_get(d, node, "MediaBox");
        if (a.k != pdf_value::kind::array || a.items.size() < 4) return;
        double v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = doc_number(d, a.items[static_cast<std::size_t>(k)], NAN);
            if (!std::isfinite(v[k])) return;
        }
        b.x = std::min(v[0], v[2]);
        b.y = std::min(v[1], v[3]);
        b.w = std::fabs(v[2] - v[0]);
        b.h = std::fabs(v[3] - v[1]);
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

    void walk(std::int64_t num, box b, std::int32_t rotation, int depth) {
        if (num < 1 || depth > max_depth || pages.size() >= max_pages || ++visits > max_visits) return;
        for (const std::int64_t up : path)
            if (up == num) return;  // a loop
        const pdf_value node = doc_object(d, num);
        if (node.k != pdf_value::kind::dict) return;
        media_box(node, b);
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
            if (reserve_doubling(pages, 16)) pages.push_back(std::move(p));
            return;
        }
        const pdf_value kids = doc_get(d, node, "Kids");
        if (kids.k != pdf_value::kind::array) return;
        path.push_back(num);
        for (const pdf_value& kid : kids.items) {
            if (kid.k == pdf_value::kind::dict) {
                g_inline_kids = 1;  // a page written inline cannot be listed
                continue;
            }
            if (kid.k == pdf_value::kind::ref) walk(kid.integer, b, rotation, depth + 1);
        }
        path.pop_back();
    }
};

}  // namespace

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
        w.walk(root->integer, box{}, 0, 0);
    } catch (const std::bad_alloc&) {
        // The pages listed so far stay.
    }
}

}  // namespace tessary
