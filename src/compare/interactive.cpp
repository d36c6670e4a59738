// Links and form fields compared: what a reader follows and fills in,
// which the pages' drawings do not always show.
//
// Links pair by place: a link is where its rectangle is, so two links of
// the same page whose /Rect corners lie within a point of each other are
// the same link, and what differs is where it leads.  The links of a page
// are sorted by their left edge, and each is looked for among the links
// whose left edge lies within that point, so a page of thousands of links
// does not compare every pair.
//
// Fields pair by their qualified names, through a hash table: a form of
// ten thousand fields costs ten times one of a thousand.
#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "analysis/xobject.h"
#include "compare/compare.h"
#include "compare/comparison.h"

namespace tessary {

namespace {

struct placed_link {
    double rect[4];
    link_target target;
};

// The links of page `index` of the side's document that lead somewhere,
// sorted by their left edge.
std::vector<placed_link> links_of(side& s, std::int32_t index) {
    const doc& d = s.d;
    std::vector<placed_link> out;
    if (index < 0 || index >= d.page_count()) return out;
    if (!page_may_have_annotations(d, d.pages[static_cast<std::size_t>(index)])) return out;
    for (const annotation& a : *page_annotations_of(d, index, &s.cache)) {
        if (a.subtype != "Link") continue;
        link_target t = link_target_of(d, a.dict, s.links);
        // A link that leads nowhere is nothing a reader can follow.
        if (t.k == link_target::kind::none) continue;
        placed_link l{};
        std::copy(std::begin(a.rect), std::end(a.rect), std::begin(l.rect));
        l.target = std::move(t);
        out.push_back(std::move(l));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const placed_link& x, const placed_link& y) { return x.rect[0] < y.rect[0]; });
    return out;
}

bool same_place(const double (&x)[4], const double (&y)[4]) {
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(x[k] - y[k]) <= 1)) return false;
    return true;
}

bool same_target(const link_target& x, const link_target& y, std::span<const std::int32_t> a_to_b) {
    if (x.k != y.k) return false;
    if (x.k != link_target::kind::page) return x.text == y.text;
    if (x.view != y.view) return false;
    // The page of the first file that the alignment pairs with y's.
    const std::int32_t mapped =
        x.page >= 0 && static_cast<std::size_t>(x.page) < a_to_b.size() ? a_to_b[static_cast<std::size_t>(x.page)] : -1;
    return mapped >= 0 ? mapped == y.page : (x.page < 0 && y.page < 0);
}

// A /Rect of the file `side` as the record keeps it.
annotation_place place_of(const double (&r)[4], mark_side side) {
    annotation_place p;
    std::copy(std::begin(r), std::end(r), std::begin(p.corners));
    p.box = rect{r[0], r[1], r[2] - r[0], r[3] - r[1]};
    p.side = side;
    return p;
}

field_value text_value(const link_target& t) {
    field_value v;
    v.k = field_value::kind::text;
    v.items.push_back(link_target_text(t));
    return v;
}

// Appends a link_changed record: from (may be null) in a, to in b.
void link_record(const placed_link* from, const placed_link* to, std::int32_t page, diff_result& out) {
    diff* d = diff_result_push(out, page, diff_kind::link_changed);
    if (!d) return;
    link_diff& l = std::get<link_diff>(d->payload);
    if (from) l.from = text_value(from->target);
    if (to) l.to = text_value(to->target);
    // The visual report marks the link where it is.
    l.where = to ? place_of(to->rect, mark_side::second) : place_of(from->rect, mark_side::first);
}

}  // namespace

void compare_links(comparison& c, std::int32_t i, std::int32_t j) {
    const std::span<const std::int32_t> a_to_b = c.a_to_b;
    diff_result& out = c.result;
    try {
        const std::vector<placed_link> la = links_of(c.a, i);
        const std::vector<placed_link> lb = links_of(c.b, j);
        if (la.empty() && lb.empty()) return;
        std::vector<bool> used(lb.size(), false);
        for (const placed_link& x : la) {
            // The first unused link of b within a point, from the first whose
            // left edge could be.
            auto it = std::lower_bound(lb.begin(), lb.end(), x.rect[0] - 1,
                                       [](const placed_link& l, double v) { return l.rect[0] < v; });
            const placed_link* match = nullptr;
            for (; it != lb.end() && it->rect[0] <= x.rect[0] + 1; ++it) {
                const std::size_t k = static_cast<std::size_t>(it - lb.begin());
                if (used[k] || !same_place(x.rect, it->rect)) continue;
                used[k] = true;
                match = &*it;
                break;
            }
            if (!match)
                link_record(&x, nullptr, j + 1, out);
            else if (!same_target(x.target, match->target, a_to_b))
                link_record(&x, match, j + 1, out);
        }
        for (std::size_t k = 0; k < lb.size(); ++k)
            if (!used[k]) link_record(nullptr, &lb[k], j + 1, out);
    } catch (const std::bad_alloc&) {
        // The links are left uncompared.
    }
}

std::vector<diff> compare_fields(const doc& a, const doc& b) {
    std::vector<diff> out;
    try {
        const std::vector<form_field> fa = document_fields(a);
        const std::vector<form_field> fb = document_fields(b);
        if (fa.empty() && fb.empty()) return out;
        std::unordered_map<std::string_view, std::size_t> in_b;
        in_b.reserve(fb.size());
        for (std::size_t k = 0; k < fb.size(); ++k) in_b.try_emplace(fb[k].name, k);
        std::vector<bool> seen(fb.size(), false);
        auto record = [&](const form_field* x, const form_field* y) {
            const field_value none;
            const field_value& va = x ? x->value : none;
            const field_value& vb = y ? y->value : none;
            if (va == vb) return;
            diff d;
            d.kind = diff_kind::field_changed;
            field_diff f;
            f.name = x ? x->name : y->name;
            f.from = va;
            f.to = vb;
            d.page_a = x && x->page >= 0 ? x->page + 1 : 0;
            d.page_b = y && y->page >= 0 ? y->page + 1 : 0;
            if (y && y->page >= 0)
                f.where = place_of(y->rect, mark_side::second);
            else if (x && x->page >= 0)
                f.where = place_of(x->rect, mark_side::first);
            d.payload = std::move(f);
            out.push_back(std::move(d));
        };
        for (const form_field& x : fa) {
            const auto it = in_b.find(x.name);
            const form_field* y = it == in_b.end() ? nullptr : &fb[it->second];
            if (y) seen[it->second] = true;
            record(&x, y);
        }
        for (std::size_t k = 0; k < fb.size(); ++k)
            if (!seen[k]) record(nullptr, &fb[k]);
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return out;
}

}  // namespace tessary
