// The page tree walk: depth first from the catalog's /Pages, inheriting
// /MediaBox and /Rotate, listing every leaf page in document order.
#include <array>
#include <new>

#include "document/doc.h"
#include "foundation/scan.h"
#include "foundation/error.h"

namespace tessary {

namespace {

constexpr std::int32_t max_depth = 64;
constexpr std::size_t max_content_refs = 64;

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

// Appends p; the list grows to 16 records, then doubles.  When it cannot
// grow the page is dropped.
void append_page(std::vector<page>& pages, page&& p) {
    if (reserve_doubling(pages, 16)) pages.push_back(std::move(p));
}

}  // namespace

void resolve_pages_rec(std::string_view file, const objvec& objects, std::int64_t node, std::int32_t rotation,
                       std::vector<page>& pages, double box_x, double box_y, double box_w, double box_h,
                       std::span<std::uint8_t> visited, std::int64_t max_obj, std::int32_t depth) {
    if (node < 1 || node > max_obj || depth > max_depth) return;
    // The mark of a number is that of its first entry: a number without
    // one is never walked anyway, so marking it would change nothing.
    const obj_entry* e = objvec_find(objects, node);
    if (!e) return;
    const auto idx = static_cast<std::size_t>(e - objects.items.data());
    if (idx >= visited.size() || visited[idx]) return;
    visited[idx] = 1;
    if (!e->in_objstm && e->body_pos < 0) return;
    const std::string_view t = obj_text(file, *e, text_end::dict);
    const std::int64_t n = slen(t);

    const node_kind kind = classify(t);
    read_media_box(file, objects, t, box_x, box_y, box_w, box_h);
    if (std::int64_t q = find_name(t, 0, n, "Rotate"); q >= 0) {
        std::int64_t p = q + 7;
        rotation = static_cast<std::int32_t>(parse_int_at(t, p));
    }

    const bool leaf = kind == node_kind::page || (kind == node_kind::none && find_name(t, 0, n, "Contents") >= 0);
    if (leaf) {
        page p;
        p.obj_num = node;
        p.box_x = box_x;
        p.box_y = box_y;
        p.box_w = box_w;
        p.box_h = box_h;
        p.rotation = ((rotation % 360) + 360) % 360;
        p.content_refs = content_refs(t);
        append_page(pages, std::move(p));
        return;
    }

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
        if (obj_ref r = parse_ref_at(t, i); r > 0)
            resolve_pages_rec(file, objects, r, rotation, pages, box_x, box_y, box_w, box_h, visited, max_obj,
                              depth + 1);
        while (i < n && at(t, i) != 'R' && at(t, i) != ']') ++i;
        if (i >= n || at(t, i) == ']') return;
        ++i;
    }
}

}  // namespace tessary
