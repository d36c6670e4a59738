// The page tree walk, depth first from the catalog's /Pages, inheriting
// /MediaBox and /Rotate, listing every leaf page in document order.  Both
// readings walk the tree by one function, walk(); what they differ in is
// how a node is read, which a tree reader of each reading answers:
//
// - The basic reading (text_tree) scans each node's text with the byte
//   scanners: a node is entered once per walk (a mark per index entry), and
//   a page written inline in /Kids raises g_inline_kids.
// - The full reading (value_tree) reads values as values, so a /Contents
//   that names an array, a /Rotate or a /MediaBox number that is a
//   reference, and /Kids that is a reference are followed; a page listed
//   twice is two pages, as viewers show it, while a node that appears among
//   its own ancestors is not walked again.  It also reads the /CropBox,
//   which a page inherits as it inherits its /MediaBox, and it notes a page
//   written inline in the document (doc::inline_kids).  A tree whose nodes
//   are shared can name exponentially many pages; this walk stops after
//   1,048,576 pages or 4,194,304 node visits.
//
// This file also says what part of the page a viewer shows from the boxes.
//
// Format notes:
// - A box is any two opposite corners, in either order: [612 792 0 0] is
//   the same box as [0 0 612 792].
// - A box that is not four numbers is no box: the node then gives none and
//   the inherited one stays.
// - The CropBox may reach beyond the MediaBox; only the overlap is shown,
//   and where there is no overlap viewers show the MediaBox.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>

#include "document/doc.h"
#include "document/resolve.h"
#include "foundation/error.h"
#include "foundation/scan.h"

namespace tessary {

namespace {

constexpr std::int32_t max_depth = 64;
constexpr std::size_t max_content_refs = 64;
constexpr std::size_t max_pages = std::size_t{1} << 20;
constexpr std::size_t max_visits = std::size_t{1} << 22;

struct box {
    double x = 0, y = 0, w = 612, h = 792;
};

// What a node hands down to the nodes below it.  The rotation is kept as
// read, reduced only in the page record; the CropBox only by the full
// reading.
struct inherited {
    box media;
    bool has_crop = false;
    box crop;
    std::int32_t rotation = 0;
};

// Appends p; the list grows to 16 records, then doubles.  When it cannot
// grow the page is dropped.
void append_page(std::vector<page>& pages, page&& p) {
    if (reserve_doubling(pages, 16)) pages.push_back(std::move(p));
}

// The walk of node num at `depth` with what its ancestors hand down, in
// the reading of `tree`, which provides:
//   enter(num, depth, node)  whether the node is walked, and its node;
//   inherit(node, up)        the node's own boxes and rotation into up;
//   leaf(node)               whether the node is a page;
//   contents(node)           a page's content stream numbers;
//   kids(num, node, f)       f(kid) for each kid referred to, in order.
template <class Tree>
void walk(Tree& tree, std::vector<page>& pages, std::int64_t num, inherited up, std::int32_t depth) {
    typename Tree::node node;
    if (!tree.enter(num, depth, node)) return;
    tree.inherit(node, up);
    if (tree.leaf(node)) {
        page p;
        p.obj_num = num;
        p.box_x = up.media.x;
        p.box_y = up.media.y;
        p.box_w = up.media.w;
        p.box_h = up.media.h;
        p.rotation = ((up.rotation % 360) + 360) % 360;
        p.content_refs = tree.contents(node);
        p.has_crop = up.has_crop;
        if (up.has_crop) {
            p.crop_x = up.crop.x;
            p.crop_y = up.crop.y;
            p.crop_w = up.crop.w;
            p.crop_h = up.crop.h;
        }
        append_page(pages, std::move(p));
        return;
    }
    tree.kids(num, node, [&](std::int64_t kid) { walk(tree, pages, kid, up, depth + 1); });
}

// ---- The basic reading: the nodes' text ----

bool is_name_continuation(unsigned char c) { return is_alnum(c) || c == '+' || c == '-' || c == '_'; }

// Position just past the first key /key standing at a dictionary depth in
// [min_depth, max_depth] of t, or -1.  Comments, literal strings and hex
// strings are stepped over, and deeper dictionaries are not looked into,
// so a /Type inside an inline /Resources or a "(/Type /Page)" string does
// not count.
std::int64_t find_key(std::string_view t, std::string_view key, int min_depth, int max_depth_) {
    const std::int64_t n = slen(t), L = slen(key);
    std::int64_t depth = 0;
    std::int64_t i = 0;
    while (i < n) {
        const unsigned char c = at(t, i);
        if (c == '%') {
            while (i < n && at(t, i) != '\r' && at(t, i) != '\n') ++i;
        } else if (c == '(') {
            int nest = 1;
            ++i;
            while (i < n && nest > 0) {
                const unsigned char b = at(t, i);
                if (b == '\\') {
                    i += 2;
                    continue;
                }
                if (b == '(') ++nest;
                if (b == ')') --nest;
                ++i;
            }
            if (nest > 0) return -1;
        } else if (c == '<') {
            if (i + 1 >= n) return -1;
            if (at(t, i + 1) == '<') {
                ++depth;
                i += 2;
            } else {
                while (i < n && at(t, i) != '>') ++i;
                if (i >= n) return -1;
                ++i;
            }
        } else if (c == '>') {
            if (i + 1 < n && at(t, i + 1) == '>') {
                if (depth > 0) --depth;
                i += 2;
            } else {
                ++i;
            }
        } else if (c == '/' && depth >= min_depth && depth <= max_depth_ && i + L < n &&
                   t.compare(static_cast<std::size_t>(i + 1), key.size(), key) == 0) {
            const std::int64_t after = i + 1 + L;
            if (after >= n) return -1;  // the key ends the text: no value
            if (!is_name_continuation(at(t, after))) return after;
            ++i;
        } else {
            ++i;
        }
    }
    return -1;
}

enum class node_kind { none, page, pages };

// The node's kind from its first /Type key at depth 0 or 1.
node_kind classify(std::string_view t) {
    std::int64_t p = find_key(t, "Type", 0, 1);
    if (p < 0) return node_kind::none;
    p = skip_ws(t, p);
    const std::int64_t n = slen(t);
    if (p >= n || at(t, p) != '/') return node_kind::none;
    if (t.compare(static_cast<std::size_t>(p + 1), 4, "Page") != 0 || p + 5 > n) return node_kind::none;
    if (p + 5 == n || !is_alnum(at(t, p + 5))) return node_kind::page;
    if (at(t, p + 5) == 's') return node_kind::pages;
    return node_kind::none;
}

// Applies the node's own /MediaBox to the box; a reference is followed to
// the array it names.
void read_media_box(std::string_view file, const objvec& objects, std::string_view t, double& x, double& y,
                    double& w, double& h) {
    const std::int64_t q = find_name(t, 0, slen(t), "MediaBox");
    if (q < 0) return;
    std::int64_t p = skip_ws(t, q + 9);
    if (p >= slen(t)) return;
    if (at(t, p) == '[') {
        parse_box(t, p + 1, x, y, w, h);
    } else if (is_digit(at(t, p))) {
        const std::int64_t num = parse_int_at(t, p);
        const obj_entry* e = objvec_find(objects, num);
        if (!e) return;
        const std::string_view a = obj_text(file, *e, text_end::endobj);
        const std::size_t b = a.find('[');
        if (b != std::string_view::npos) parse_box(a, static_cast<std::int64_t>(b) + 1, x, y, w, h);
    }
}

// The page's content stream numbers from its own /Contents entry (a
// /Contents inside an inline annotation is not the page's).
std::vector<std::int64_t> content_refs(std::string_view t) {
    std::array<std::int64_t, max_content_refs> refs{};
    std::size_t count = 0;
    const std::int64_t n = slen(t);
    const std::int64_t q = find_key(t, "Contents", 1, 1);
    if (q >= 0) {
        std::int64_t i = skip_ws(t, q);
        if (i < n && at(t, i) == '[') {
            ++i;
            while (i < n && count < max_content_refs) {
                const unsigned char c = at(t, i);
                if (c == ']') break;
                if (!is_digit(c)) {
                    ++i;
                    continue;
                }
                if (obj_ref r = parse_ref_at(t, i); r > 0) refs[count++] = r;
                while (i < n && at(t, i) != 'R' && at(t, i) != ']') ++i;
                if (i >= n || at(t, i) == ']') break;
                ++i;
            }
        } else if (i < n && is_digit(at(t, i))) {
            if (obj_ref r = parse_ref_at(t, i); r > 0) refs[count++] = r;
        }
    }
    try {
        return std::vector<std::int64_t>(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (const std::bad_alloc&) {
        return {};  // the page is listed without its content
    }
}

// The basic reading's tree: each node's text, scanned; a node is entered
// once per walk.  `visited` holds one mark per entry of `objects` (a number
// is marked on its first entry); nodes outside 1..max_obj are not walked.
class text_tree {
public:
    using node = std::string_view;

    text_tree(std::string_view file, const objvec& objects, std::span<std::uint8_t> visited, std::int64_t max_obj)
        : file_(file), objects_(objects), visited_(visited), max_obj_(max_obj) {}

    bool enter(std::int64_t num, std::int32_t depth, node& t) {
        if (num < 1 || num > max_obj_ || depth > max_depth) return false;
        // The mark of a number is that of its first entry: a number without
        // one is never walked anyway, so marking it would change nothing.
        const obj_entry* e = objvec_find(objects_, num);
        if (!e) return false;
        const auto idx = static_cast<std::size_t>(e - objects_.items.data());
        if (idx >= visited_.size() || visited_[idx]) return false;
        visited_[idx] = 1;
        if (!e->in_objstm && e->body_pos < 0) return false;
        t = obj_text(file_, *e, text_end::dict);
        return true;
    }

    void inherit(node t, inherited& up) const {
        read_media_box(file_, objects_, t, up.media.x, up.media.y, up.media.w, up.media.h);
        if (std::int64_t q = find_name(t, 0, slen(t), "Rotate"); q >= 0) {
            std::int64_t p = q + 7;
            up.rotation = static_cast<std::int32_t>(parse_int_at(t, p));
        }
    }

    [[nodiscard]] static bool leaf(node t) {
        const node_kind kind = classify(t);
        return kind == node_kind::page || (kind == node_kind::none && find_name(t, 0, slen(t), "Contents") >= 0);
    }

    [[nodiscard]] static std::vector<std::int64_t> contents(node t) { return content_refs(t); }

    // The kids of /Kids [...], scanned: a reference is walked, a page
    // written inline cannot be listed and raises g_inline_kids, which makes
    // the comparison refuse the document.
    template <class F>
    static void kids(std::int64_t, node t, F&& walk_kid) {
        const std::int64_t n = slen(t);
        const std::int64_t k = find_name(t, 0, n, "Kids");
        if (k < 0) return;
        std::int64_t i = skip_ws(t, k + 5);
        if (i >= n || at(t, i) != '[') return;
        ++i;
        while (i < n) {
            const unsigned char c = at(t, i);
            if (c == ']') return;
            if (c == '<' && i + 1 < n && at(t, i + 1) == '<') {
                // A page written inline cannot be listed; the flag makes the
                // comparison refuse the document.
                g_inline_kids = 1;
                std::int64_t level = 0;
                do {
                    if (i + 1 < n && at(t, i) == '<' && at(t, i + 1) == '<') {
                        ++level;
                        i += 2;
                    } else if (i + 1 < n && at(t, i) == '>' && at(t, i + 1) == '>') {
                        --level;
                        i += 2;
                    } else {
                        ++i;
                    }
                    if (i >= n && level > 0) return;
                } while (level > 0);
                continue;
            }
            if (!is_digit(c)) {
                ++i;
                continue;
            }
            if (obj_ref r = parse_ref_at(t, i); r > 0) walk_kid(r);
            while (i < n && at(t, i) != 'R' && at(t, i) != ']') ++i;
            if (i >= n || at(t, i) == ']') return;
            ++i;
        }
    }

private:
    std::string_view file_;
    const objvec& objects_;
    std::span<std::uint8_t> visited_;
    std::int64_t max_obj_;
};

// ---- The full reading: the nodes' values ----

// The full reading's tree: each node's value; a node is not entered again
// below itself, and the walk stops at the bounds above.  Throws
// std::bad_alloc.
class value_tree {
public:
    using node = pdf_value;

    explicit value_tree(doc& d) : d_(d) {}

    bool enter(std::int64_t num, std::int32_t depth, node& v) {
        if (num < 1 || depth > max_depth || d_.pages.size() >= max_pages || ++visits_ > max_visits) return false;
        for (const std::int64_t up : path_)
            if (up == num) return false;  // a loop
        v = doc_object(d_, num);
        return v.k == pdf_value::kind::dict;
    }

    void inherit(const node& v, inherited& up) const {
        read_box(v, "MediaBox", up.media);
        if (read_box(v, "CropBox", up.crop)) up.has_crop = true;
        if (const pdf_value* r = pdf_get(v, "Rotate")) {
            const double x = doc_number(d_, *r, NAN);
            if (std::isfinite(x) && std::fabs(x) < 1e9) up.rotation = static_cast<std::int32_t>(x);
        }
    }

    [[nodiscard]] bool leaf(const node& v) const {
        const std::string type = name_of(v, "Type");
        return type == "Page" || (type.empty() && pdf_get(v, "Contents"));
    }

    [[nodiscard]] std::vector<std::int64_t> contents(const node& v) const {
        std::vector<std::int64_t> refs;
        const pdf_value* c = pdf_get(v, "Contents");
        if (!c) return refs;
        pdf_value list;
        if (c->k == pdf_value::kind::ref) {
            // A reference names a stream, or an array of streams.
            const pdf_value target = doc_resolve(d_, *c);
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

    // The kids of /Kids, an array or a reference to one: a reference is
    // walked, a page written inline cannot be listed and is noted in the
    // document.
    template <class F>
    void kids(std::int64_t num, const node& v, F&& walk_kid) {
        const pdf_value kids = doc_get(d_, v, "Kids");
        if (kids.k != pdf_value::kind::array) return;
        path_.push_back(num);
        for (const pdf_value& kid : kids.items) {
            if (kid.k == pdf_value::kind::dict) {
                d_.inline_kids = true;
                continue;
            }
            if (kid.k == pdf_value::kind::ref) walk_kid(kid.integer);
        }
        path_.pop_back();
    }

private:
    doc& d_;
    std::vector<std::int64_t> path_;  // the nodes above the one walked
    std::size_t visits_ = 0;

    [[nodiscard]] std::string name_of(const pdf_value& v, std::string_view key) const {
        const pdf_value n = doc_get(d_, v, key);
        return n.k == pdf_value::kind::name ? n.bytes : std::string();
    }

    // The node's own box under `key` into b, when it holds four numbers
    // (the array, or any of them, may be a reference); false, b untouched,
    // otherwise.
    bool read_box(const pdf_value& node, std::string_view key, box& b) const {
        const pdf_value a = doc_get(d_, node, key);
        if (a.k != pdf_value::kind::array || a.items.size() < 4) return false;
        double v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = doc_number(d_, a.items[static_cast<std::size_t>(k)], NAN);
            if (!std::isfinite(v[k])) return false;
        }
        b.x = std::min(v[0], v[2]);
        b.y = std::min(v[1], v[3]);
        b.w = std::fabs(v[2] - v[0]);
        b.h = std::fabs(v[3] - v[1]);
        return true;
    }
};

// ---- The catalog and the root of the tree, as each reading finds them ----

// The first object that is a catalog: by the name /Catalog in its text, or
// (values) by its /Type.  0 when there is none.
std::int64_t find_catalog(const doc& d, const reading& how) {
    for (const obj_entry& e : d.objs.items) {
        if (how.revisions) {
            const pdf_value v = doc_object(d, e.num);
            const pdf_value* t = pdf_get(v, "Type");
            if (t && t->k == pdf_value::kind::name && t->bytes == "Catalog") return e.num;
        } else {
            const std::string_view t = obj_text(d.bytes(), e, text_end::endobj);
            if (find_name(t, 0, slen(t), "Catalog") >= 0) return e.num;
        }
    }
    return 0;
}

// The catalog's /Pages reference, or none.
std::optional<std::int64_t> pages_root(const doc& d, const reading& how) {
    if (how.revisions) {
        const pdf_value catalog = doc_object(d, d.catalog);
        const pdf_value* root = pdf_get(catalog, "Pages");
        if (!root || root->k != pdf_value::kind::ref) return std::nullopt;
        return root->integer;
    }
    const obj_entry* cat = objvec_find(d.objs, d.catalog);
    if (!cat) return std::nullopt;
    const std::string_view t = obj_text(d.bytes(), *cat, text_end::endobj);
    const std::int64_t q = find_name(t, 0, slen(t), "Pages");
    if (q < 0) return std::nullopt;
    const obj_ref root = parse_ref_at(t, skip_ws(t, q + 6));
    if (root < 0) return std::nullopt;
    return root;
}

}  // namespace

void resolve_pages_rec(std::string_view file, const objvec& objects, std::int64_t node, std::int32_t rotation,
                       std::vector<page>& pages, double box_x, double box_y, double box_w, double box_h,
                       std::span<std::uint8_t> visited, std::int64_t max_obj, std::int32_t depth) {
    text_tree tree(file, objects, visited, max_obj);
    inherited up;
    up.media = box{box_x, box_y, box_w, box_h};
    up.rotation = rotation;
    walk(tree, pages, node, up, depth);
}

void doc_list_pages(doc& d, const reading& how) {
    d.catalog = d.root > 0 ? d.root : 0;
    if (d.catalog <= 0) d.catalog = find_catalog(d, how);
    if (d.catalog <= 0) return;
    const std::optional<std::int64_t> root = pages_root(d, how);
    if (!root) return;
    d.page_tree_found = objvec_find(d.objs, *root) != nullptr;
    if (how.revisions) {
        try {
            value_tree tree(d);
            walk(tree, d.pages, *root, inherited{}, 0);
        } catch (const std::bad_alloc&) {
            // The pages listed so far stay.
        }
        return;
    }
    // One mark per index entry (each number is marked on its first entry),
    // so a header claiming a huge object number costs nothing.  When the
    // marks cannot be had the document simply has no pages.
    const std::size_t marks = d.objs.items.size();
    bytes_ptr visited = bytes_calloc(marks);
    if (!visited) return;
    resolve_pages_rec(d.bytes(), d.objs, *root, 0, d.pages, 0, 0, 612, 792, std::span<std::uint8_t>(visited.get(), marks),
                      d.max_objnum, 0);
}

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

}  // namespace tessary
