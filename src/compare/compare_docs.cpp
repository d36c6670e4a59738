// The comparison's walk (comparison.h) and compare_docs over it: the
// pages of the two documents paired (by position, or as the alignment
// matches them), each pair compared, and a record for every page only one
// of them has.
//
// Each pair is analysed, compared and released before its step is handed
// out, so at most two page analyses are alive at once however long the
// documents are (with their two decoded contents, which the sides keep
// until the next step starts).
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "analysis/font_info.h"
#include "analysis/xobject.h"
#include "analysis/paint.h"
#include "compare/compare.h"
#include "compare/comparison.h"
#include "compare/flow.h"
#include "foundation/hash.h"
#include "foundation/mem.h"

namespace tessary {

namespace {

// The box of the page as its analysis has it.
rect shown_rect(const page_analysis& p) { return rect{p.box_x, p.box_y, p.box_w, p.box_h}; }

// Whether a viewer draws an annotation over page i of the side's document.
bool draws_annotations(side& s, std::int32_t i) {
    if (!page_may_have_annotations(s.d, s.d.pages[static_cast<std::size_t>(i)])) return false;
    const std::shared_ptr<const std::vector<annotation>> list = page_annotations_of(s.d, i, &s.cache);
    return std::any_of(list->begin(), list->end(), [](const annotation& a) { return a.drawn(); });
}

// Moves records found before their step into the list, in order.
void append_records(diff_result& out, std::vector<diff>& records) {
    for (diff& d : records) {
        out.identical = 0;
        // A record without room is dropped, as diff_result_add drops one.
        if (!reserve_doubling(out.items, 16)) return;
        out.items.push_back(std::move(d));
    }
}

// Appends the field records of step `step`.
void add_fields(comparison& c, std::size_t step) {
    if (c.viewer && step < c.fields_at.size()) append_records(c.result, c.fields_at[step]);
}

bool resources_unchanged(comparison& c, std::int32_t i, std::int32_t j, const page_content& content);

// Whether pages i of a and j of b, with contents oc and nc, read the same
// but for their size and rotation: equal contents and fonts, and, where
// they matter, equal XObjects and no annotations drawn over them.
bool pages_unchanged(comparison& c, std::int32_t i, std::int32_t j, const page_content& oc, const page_content& nc) {
    return oc.found == nc.found && oc.bytes.view() == nc.bytes.view() && resources_unchanged(c, i, j, oc);
}

// The rest of that test, for pages whose contents (content, one of them)
// are equal.
bool resources_unchanged(comparison& c, std::int32_t i, std::int32_t j, const page_content& content) {
    const reading& how = c.how;
    // Where forms are drawn or images compared by content, a page that
    // uses an XObject shows what that object holds, which equal
    // contents settle only when the objects are the same bytes too; the
    // drawing also paints with the graphics states, patterns, shadings
    // and colour spaces its resources name.
    const bool uses_xobjects = how.drawing || (how.forms && content.bytes.view().find("Do") != std::string_view::npos);
    return page_fonts_equal(c.a.d, i, c.b.d, j, how, &c.a.cache, &c.b.cache) &&
           (!uses_xobjects || page_xobjects_equal(c.a.d, i, c.b.d, j, &c.a.cache, &c.b.cache)) &&
           (!how.annotations || (!draws_annotations(c.a, i) && !draws_annotations(c.b, j)));
}

// The analyses of the two pages of a pair, for the per-page tests.  A
// pair with equal contents and equal font lists has equal analyses but
// for the size and rotation, so it is not interpreted.  Otherwise the
// word lists take part only when the texts differ, and the fingerprints
// only when the texts are equal: the words are collected, or the
// fingerprints computed, only in those cases.  Equal contents have equal
// fingerprints, so those are not computed.  (The full reading's
// fingerprint comes from the interpretation itself.)
//
// Where the text is compared as the documents' flow, a drawing that
// differs also says where: `regions` gets the places on each page.
void analyze_pair(comparison& c, std::size_t step, std::int32_t i, std::int32_t j, page_analysis& old_page,
                  page_analysis& new_page, drawing_diff& regions) {
    const reading& how = c.how;
    side& a = c.a;
    side& b = c.b;
    const page_content& old_content = a.content;
    const page_content& new_content = b.content;
    // The flow's reading of the pairs found some unchanged already.
    const bool known = step < c.flow.unchanged.size() && c.flow.unchanged[step];
    if (known || pages_unchanged(c, i, j, old_content, new_content)) {
        analyze_page_geometry(a.d, i, old_page, how);
        analyze_page_geometry(b.d, j, new_page, how);
        return;
    }
    // The full reading places every glyph whether or not the words are
    // kept, so it keeps them at once rather than reading the pair twice;
    // the basic reading reads the pair again for its words only when the
    // texts differ.
    analyze_page_content(a.d, i, old_content, old_page, how.fonts, how, &a.cache);
    analyze_page_content(b.d, j, new_content, new_page, how.fonts, how, &b.cache);
    if (!how.fonts) {
        if (old_page.compared_text() != new_page.compared_text()) {
            analyze_page_content(a.d, i, old_content, old_page, true, how, &a.cache);
            analyze_page_content(b.d, j, new_content, new_page, true, how, &b.cache);
        } else if (old_content.found != new_content.found ||
                   old_content.bytes.view() != new_content.bytes.view()) {
            old_page.content_hash = page_content_fingerprint(old_content);
            new_page.content_hash = page_content_fingerprint(new_content);
        }
    }
    // Two drawings whose rounded records differ are drawn again and
    // compared within the rounding steps: a value on a boundary of the
    // rounding does not make a change.  With flow the drawing is compared
    // without its glyphs.
    const bool flow = how.flow && how.fonts;
    std::uint64_t& old_print = flow ? old_page.drawing_hash : old_page.content_hash;
    std::uint64_t& new_print = flow ? new_page.drawing_hash : new_page.content_hash;
    if (how.drawing && how.fonts && old_content.found && new_content.found && old_print != new_print &&
        old_page.compared_text() == new_page.compared_text()) {
        const std::vector<paint_record> old_records = page_paint_records(a.d, i, old_content, how, &a.cache);
        const std::vector<paint_record> new_records = page_paint_records(b.d, j, new_content, how, &b.cache);
        if (records_close(old_records, new_records, !flow))
            new_print = old_print;
        else if (how.flow)
            regions = drawing_regions(old_records, new_records, shown_rect(old_page), shown_rect(new_page));
    }
}

// Whether the drawings of a pair whose words the flow match found all in
// the other flow differ once their glyphs are left out (the glyphs of
// matched words stand where the reflow put them), and where (regions).
// Only the drawing reading keeps the records to tell; without it the
// drawing counts as unchanged.
bool drawing_differs(comparison& c, std::int32_t i, std::int32_t j, const page_analysis& o, const page_analysis& n,
                     const pair_flow& flow, drawing_diff& regions) {
    const auto all_set = [](std::span<const std::uint8_t> f) {
        return std::all_of(f.begin(), f.end(), [](std::uint8_t v) { return v != 0; });
    };
    if (!c.how.drawing || !c.how.fonts || o.compared_text() == n.compared_text() ||
        flow.old_flags.size() != o.words.size() || flow.new_flags.size() != n.words.size() ||
        !all_set(flow.old_flags) || !all_set(flow.new_flags))
        return false;
    // The analyses' own fingerprints without glyphs settle most pairs.
    if (o.flow_read && n.flow_read ? o.drawing_hash == n.drawing_hash : o.content_hash == n.content_hash) return false;
    const std::vector<paint_record> old_records = page_paint_records(c.a.d, i, c.a.content, c.how, &c.a.cache);
    const std::vector<paint_record> new_records = page_paint_records(c.b.d, j, c.b.content, c.how, &c.b.cache);
    if (records_close(old_records, new_records, false)) return false;
    regions = drawing_regions(old_records, new_records, shown_rect(o), shown_rect(n));
    return true;
}

// Appends the flow match's records of step `step`: the moves that arrive
// there and a moved page.  They carry their own page numbers.
void add_flow_records(comparison& c, std::size_t step) {
    if (step < c.flow.records_at.size()) append_records(c.result, c.flow.records_at[step]);
}

// Compares page i of a with page j of b, the pair of step `step`, into
// the list.  The records carry j + 1 as their page and both page numbers;
// the sides keep the pages' decoded contents.
void compare_pair(comparison& c, std::int32_t i, std::int32_t j, std::size_t step) {
    diff_result& out = c.result;
    const std::size_t first_record = out.items.size();
    page_content_get(c.a.d, i, c.a.content, c.how);
    page_content_get(c.b.d, j, c.b.content, c.how);
    c.a.content_page = i;
    c.b.content_page = j;
    page_analysis old_page, new_page;
    drawing_diff regions;
    analyze_pair(c, step, i, j, old_page, new_page, regions);
    if (c.flow.matched) {
        pair_flow flow;
        flow.old_flags = c.flow.flags_a[static_cast<std::size_t>(i)];
        flow.new_flags = c.flow.flags_b[static_cast<std::size_t>(j)];
        if (step < c.flow.changes_at.size()) flow.changes = std::move(c.flow.changes_at[step]);
        flow.drawing_changed = drawing_differs(c, i, j, old_page, new_page, flow, regions);
        compare_page_pair(old_page, new_page, out, c.with_texts, c.how.details, flow);
    } else {
        compare_page_pair(old_page, new_page, out, c.with_texts, c.how.details, c.how.flow);
    }
    for (std::size_t k = first_record; k < out.items.size(); ++k)
        if (drawing_diff* g = out.items[k].as<drawing_diff>()) *g = std::move(regions);
    page_analysis_free(old_page);
    page_analysis_free(new_page);
    // The pair's records, its links' among them, take both page numbers
    // once it is compared; the fields reported here carry their own.
    if (c.viewer) compare_links(c, i, j);
    for (std::size_t k = first_record; k < out.items.size(); ++k) {
        diff& d = out.items[k];
        d.page = j + 1;
        d.page_a = i + 1;
        d.page_b = j + 1;
    }
    add_flow_records(c, step);
    add_fields(c, step);
}

// The record of a page only one document has: page_added for page j of b,
// page_removed for page i of a.
void lone_page(std::int32_t i, std::int32_t j, diff_result& out) {
    const bool added = j >= 0;
    if (diff* d = diff_result_push(out, added ? j + 1 : i + 1, added ? diff_kind::page_added : diff_kind::page_removed))
        (added ? d->page_a : d->page_b) = 0;
}

// The links' contexts, the page pairs and the field records placed at
// their steps: a field at the step of its page in b, else of its page in
// a, else (a field no page shows) at the first step, with the step's page
// number.  False when memory runs out: links and fields are then left out.
bool read_viewer_data(comparison& c) {
    const doc& a = c.a.d;
    const doc& b = c.b.d;
    const std::span<const page_step> steps = c.steps;
    try {
        c.a.links = link_context_of(a);
        c.b.links = link_context_of(b);
        c.a_to_b.assign(static_cast<std::size_t>(a.page_count()), -1);
        std::vector<std::int32_t> step_of_a(static_cast<std::size_t>(a.page_count()), -1),
            step_of_b(static_cast<std::size_t>(b.page_count()), -1);
        std::int32_t first = -1;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const page_step& s = steps[k];
            const bool in_a = s.a >= 0 && s.a < a.page_count(), in_b = s.b >= 0 && s.b < b.page_count();
            if (!in_a && !in_b) continue;
            if (first < 0) first = static_cast<std::int32_t>(k);
            if (in_a) step_of_a[static_cast<std::size_t>(s.a)] = static_cast<std::int32_t>(k);
            if (in_b) step_of_b[static_cast<std::size_t>(s.b)] = static_cast<std::int32_t>(k);
            if (in_a && in_b) c.a_to_b[static_cast<std::size_t>(s.a)] = s.b;
        }
        // A page that moved is still the page a link leads to.
        for (const auto& [pa, pb] : c.flow.moved_pages) c.a_to_b[static_cast<std::size_t>(pa)] = pb;
        std::vector<diff> fields = compare_fields(a, b);
        if (fields.empty() || first < 0) return true;
        c.fields_at.resize(steps.size());
        for (diff& d : fields) {
            std::int32_t at = first;
            if (d.page_b > 0 && step_of_b[static_cast<std::size_t>(d.page_b - 1)] >= 0)
                at = step_of_b[static_cast<std::size_t>(d.page_b - 1)];
            else if (d.page_a > 0 && step_of_a[static_cast<std::size_t>(d.page_a - 1)] >= 0)
                at = step_of_a[static_cast<std::size_t>(d.page_a - 1)];
            const page_step& s = steps[static_cast<std::size_t>(at)];
            const bool in_b = s.b >= 0 && s.b < b.page_count();
            d.page = in_b ? s.b + 1 : s.a + 1;
            // A field no page shows is on page 1 of each file.
            if (d.page_a == 0 && d.page_b == 0) {
                d.page_a = a.page_count() > 0 ? 1 : 0;
                d.page_b = b.page_count() > 0 ? 1 : 0;
            }
            c.fields_at[static_cast<std::size_t>(at)].push_back(std::move(d));
        }
        return true;
    } catch (const std::bad_alloc&) {
        c.a.links = {};
        c.b.links = {};
        std::vector<std::int32_t>().swap(c.a_to_b);
        std::vector<std::vector<diff>>().swap(c.fields_at);
        return false;
    }
}

// Drops the decoded contents the sides keep for the step handed out last.
void release_contents(comparison& c) {
    for (side* s : {&c.a, &c.b}) {
        s->content = page_content{};
        s->content_page = -1;
    }
}

// A lone page read for the flow: its step, its page, and what tells it
// from another page (its text's digest, its drawing's fingerprint, its
// images).
struct lone_page_print {
    std::size_t step = 0;
    std::int32_t page = 0;
    std::uint64_t text = 0, drawing = 0;
    std::size_t images = 0;
    bool moved = false;
};

// Reads page i of side s, of the given decoded content, for the flow: its
// words, and what tells a lone page from another.
page_analysis read_for_flow(comparison& c, side& s, std::int32_t i, const page_content& content) {
    page_analysis pa;
    analyze_page_content(s.d, i, content, pa, true, c.how, &s.cache);
    if (!c.how.fonts) pa.content_hash = page_content_fingerprint(content);
    return pa;
}

// The flow match run before the steps (comparison.h, flow_plan): the
// words of every pair whose texts differ and of every lone page, each
// document's in page order, matched as two flows; pages only one file has
// that equal one only the other has are moved pages, out of the flow.
// Past the match's bounds, or without memory, only the moved pages are
// kept and the pairs are matched page by page.
void plan_flow(comparison& c) {
    flow_plan& plan = c.flow;
    const std::int32_t pages_a = c.a.d.page_count(), pages_b = c.b.d.page_count();
    try {
        std::vector<flow_page> fa, fb;
        std::vector<lone_page_print> lone_a, lone_b;
        plan.unchanged.assign(c.steps.size(), 0);
        std::vector<std::int32_t> step_of_a(static_cast<std::size_t>(pages_a), -1),
            step_of_b(static_cast<std::size_t>(pages_b), -1);
        auto print_of = [](std::size_t k, std::int32_t page, const page_analysis& pa) {
            return lone_page_print{k, page, fnv1a64(pa.compared_text()), pa.content_hash, pa.images.size(), false};
        };
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const page_step s = c.steps[k];
            const bool in_a = s.a >= 0 && s.a < pages_a, in_b = s.b >= 0 && s.b < pages_b;
            if (in_a) step_of_a[static_cast<std::size_t>(s.a)] = static_cast<std::int32_t>(k);
            if (in_b) step_of_b[static_cast<std::size_t>(s.b)] = static_cast<std::int32_t>(k);
            if (in_a && in_b) {
                // Equal stored streams are equal contents, which need not
                // be decoded unless the test looks at them.
                page_content ca, cb;
                if (stored_equal(c.a.d, s.a, c.b.d, s.b)) {
                    const bool decoded = !c.how.drawing && c.how.forms;
                    if (decoded) page_content_get(c.a.d, s.a, ca, c.how);
                    if (resources_unchanged(c, s.a, s.b, ca)) {
                        plan.unchanged[k] = 1;
                        continue;
                    }
                    if (!decoded) page_content_get(c.a.d, s.a, ca, c.how);
                    page_content_get(c.b.d, s.b, cb, c.how);
                } else {
                    page_content_get(c.a.d, s.a, ca, c.how);
                    page_content_get(c.b.d, s.b, cb, c.how);
                    if (pages_unchanged(c, s.a, s.b, ca, cb)) {
                        plan.unchanged[k] = 1;
                        continue;
                    }
                }
                page_analysis pa = read_for_flow(c, c.a, s.a, ca), pb = read_for_flow(c, c.b, s.b, cb);
                if (pa.compared_text() != pb.compared_text()) {
                    fa.push_back(flow_page{s.a, std::move(pa.words)});
                    fb.push_back(flow_page{s.b, std::move(pb.words)});
                }
                page_analysis_free(pa);
                page_analysis_free(pb);
            } else if (in_a && s.b < 0) {
                page_content ca;
                page_content_get(c.a.d, s.a, ca, c.how);
                page_analysis pa = read_for_flow(c, c.a, s.a, ca);
                lone_a.push_back(print_of(k, s.a, pa));
                fa.push_back(flow_page{s.a, std::move(pa.words)});
                page_analysis_free(pa);
            } else if (in_b && s.a < 0) {
                page_content cb;
                page_content_get(c.b.d, s.b, cb, c.how);
                page_analysis pb = read_for_flow(c, c.b, s.b, cb);
                lone_b.push_back(print_of(k, s.b, pb));
                fb.push_back(flow_page{s.b, std::move(pb.words)});
                page_analysis_free(pb);
            }
        }
        plan.absorbed.assign(c.steps.size(), 0);
        plan.records_at.resize(c.steps.size());
        // Moved pages: each lone page of b paired with the first lone page
        // of a that reads and draws the same.
        std::vector<std::uint8_t> out_a(static_cast<std::size_t>(pages_a), 0), out_b(static_cast<std::size_t>(pages_b), 0);
        for (lone_page_print& lb : lone_b) {
            for (lone_page_print& la : lone_a) {
                if (la.moved || la.text != lb.text || la.drawing != lb.drawing || la.images != lb.images) continue;
                la.moved = lb.moved = true;
                plan.absorbed[la.step] = plan.absorbed[lb.step] = 1;
                out_a[static_cast<std::size_t>(la.page)] = out_b[static_cast<std::size_t>(lb.page)] = 1;
                plan.moved_pages.emplace_back(la.page, lb.page);
                diff d;
                d.kind = diff_kind::page_moved;
                d.payload = diff_payload_of(d.kind);
                d.page = d.page_b = lb.page + 1;
                d.page_a = la.page + 1;
                plan.records_at[lb.step].push_back(std::move(d));
                break;
            }
        }
        std::erase_if(fa, [&](const flow_page& p) { return out_a[static_cast<std::size_t>(p.page)] != 0; });
        std::erase_if(fb, [&](const flow_page& p) { return out_b[static_cast<std::size_t>(p.page)] != 0; });
        auto by_page = [](const flow_page& x, const flow_page& y) { return x.page < y.page; };
        std::sort(fa.begin(), fa.end(), by_page);
        std::sort(fb.begin(), fb.end(), by_page);

        flow_outcome found;
        if (!flow_match(fa, fb, found)) return;
        // A lone page whose words do not all stand elsewhere stays a page
        // added or removed; its words must not take the places of the
        // pairs' words, so the match runs again without them.
        auto whole = [](const std::vector<std::uint8_t>& f) {
            return !f.empty() && std::all_of(f.begin(), f.end(), [](std::uint8_t v) { return v != 0; });
        };
        bool again = false;
        for (std::size_t pass = 0; pass < 2; ++pass) {
            const bool is_a = pass == 0;
            std::vector<flow_page>& pages = is_a ? fa : fb;
            std::vector<std::vector<std::uint8_t>>& flags = is_a ? found.flags_a : found.flags_b;
            std::vector<std::uint8_t>& out_of = is_a ? out_a : out_b;
            for (const lone_page_print& l : is_a ? lone_a : lone_b) {
                if (l.moved) continue;
                const auto at = std::find_if(pages.begin(), pages.end(), [&](const flow_page& p) { return p.page == l.page; });
                if (at == pages.end() || whole(flags[static_cast<std::size_t>(at - pages.begin())])) continue;
                out_of[static_cast<std::size_t>(l.page)] = 1;
                again = true;
            }
        }
        if (again) {
            std::erase_if(fa, [&](const flow_page& p) { return out_a[static_cast<std::size_t>(p.page)] != 0; });
            std::erase_if(fb, [&](const flow_page& p) { return out_b[static_cast<std::size_t>(p.page)] != 0; });
            if (!flow_match(fa, fb, found)) return;
        }
        plan.matched = true;
        plan.flags_a.resize(static_cast<std::size_t>(pages_a));
        plan.flags_b.resize(static_cast<std::size_t>(pages_b));
        for (std::size_t q = 0; q < fa.size(); ++q) plan.flags_a[static_cast<std::size_t>(fa[q].page)] = std::move(found.flags_a[q]);
        for (std::size_t q = 0; q < fb.size(); ++q) plan.flags_b[static_cast<std::size_t>(fb[q].page)] = std::move(found.flags_b[q]);
        // A change is reported at the first step that shows one of its
        // words: that of its first removed word or of its first added one.
        plan.changes_at.resize(c.steps.size());
        for (flow_change& fc : found.changes) {
            const std::int32_t page_a = fc.slot_a >= 0 ? fa[static_cast<std::size_t>(fc.slot_a)].page : -1;
            const std::int32_t page_b = fc.slot_b >= 0 ? fb[static_cast<std::size_t>(fc.slot_b)].page : -1;
            const std::int32_t step_a = page_a >= 0 ? step_of_a[static_cast<std::size_t>(page_a)] : -1;
            const std::int32_t step_b = page_b >= 0 ? step_of_b[static_cast<std::size_t>(page_b)] : -1;
            const std::int32_t step = step_a < 0 ? step_b : step_b < 0 ? step_a : std::min(step_a, step_b);
            if (step < 0) continue;  // no words on either side: nothing to place
            fc.change.page_a = page_a + 1;
            fc.change.page_b = page_b + 1;
            plan.changes_at[static_cast<std::size_t>(step)].push_back(std::move(fc.change));
        }
        for (flow_move& mv : found.moves) {
            diff d;
            d.kind = diff_kind::text_moved;
            d.page = d.page_b = fb[static_cast<std::size_t>(mv.slot_b)].page + 1;
            d.page_a = fa[static_cast<std::size_t>(mv.slot_a)].page + 1;
            d.payload = move_diff{std::move(mv.text), std::move(mv.box_a), std::move(mv.box_b)};
            plan.records_at[static_cast<std::size_t>(step_of_b[static_cast<std::size_t>(d.page - 1)])].push_back(std::move(d));
        }
        // The pages whose words all stand elsewhere: lone pages then need
        // no record; the pages whose words are all matched (none moved)
        // are the reflowed ones.
        auto all_are = [](const std::vector<std::uint8_t>& f, bool matched_only) {
            return std::all_of(f.begin(), f.end(), [&](std::uint8_t v) { return matched_only ? v == 1 : v != 0; });
        };
        diff_result& out = c.result;
        for (const std::vector<lone_page_print>* lone : {&lone_a, &lone_b}) {
            const bool is_a = lone == &lone_a;
            for (const lone_page_print& l : *lone) {
                const std::vector<std::uint8_t>& f = (is_a ? plan.flags_a : plan.flags_b)[static_cast<std::size_t>(l.page)];
                if (l.moved || f.empty() || !all_are(f, false) || (is_a ? out_a : out_b)[static_cast<std::size_t>(l.page)])
                    continue;
                plan.absorbed[l.step] = 1;
                if (all_are(f, true)) (is_a ? out.reflowed_a : out.reflowed_b).push_back(l.page + 1);
            }
        }
        for (std::size_t q = 0; q < fa.size(); ++q) {
            const page_step s = c.steps[static_cast<std::size_t>(step_of_a[static_cast<std::size_t>(fa[q].page)])];
            if (s.b < 0 || s.b >= pages_b) continue;
            const std::vector<std::uint8_t>& f = plan.flags_a[static_cast<std::size_t>(s.a)];
            const std::vector<std::uint8_t>& g = plan.flags_b[static_cast<std::size_t>(s.b)];
            if (!all_are(f, true) || !all_are(g, true)) continue;
            out.reflowed_a.push_back(s.a + 1);
            out.reflowed_b.push_back(s.b + 1);
        }
        std::sort(out.reflowed_a.begin(), out.reflowed_a.end());
        std::sort(out.reflowed_b.begin(), out.reflowed_b.end());
        if (!out.reflowed_a.empty() || !out.reflowed_b.empty()) out.identical = 0;
    } catch (const std::bad_alloc&) {
        // Without memory the comparison runs page by page, as past the bounds.
        plan = {};
        std::vector<std::int32_t>().swap(c.result.reflowed_a);
        std::vector<std::int32_t>().swap(c.result.reflowed_b);
    }
}

}  // namespace

void comparison_start(comparison& c) {
    c.steps = align_pages(c.a, c.b, c.how);
    diff_result& out = c.result;
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(c.a.d.page_count(), c.b.d.page_count());
    out.revisions_a = c.a.d.revisions;
    out.revisions_b = c.b.d.revisions;
    out.flow = c.how.flow;
    std::vector<std::int32_t>().swap(out.reflowed_a);
    std::vector<std::int32_t>().swap(out.reflowed_b);
    c.next = 0;
    release_contents(c);
    c.flow = {};
    if (c.how.flow) plan_flow(c);
    c.viewer = c.how.annotations && read_viewer_data(c);
}

bool comparison_next(comparison& c, finished_step& step) {
    release_contents(c);
    const std::int32_t pages_a = c.a.d.page_count(), pages_b = c.b.d.page_count();
    while (c.next < c.steps.size()) {
        const std::size_t k = c.next++;
        const page_step s = c.steps[k];
        const bool in_a = s.a >= 0 && s.a < pages_a, in_b = s.b >= 0 && s.b < pages_b;
        const std::size_t first_record = c.result.items.size();
        if (in_a && in_b) {
            compare_pair(c, s.a, s.b, k);
        } else if ((in_a && s.b < 0) || (in_b && s.a < 0)) {
            if (k >= c.flow.absorbed.size() || !c.flow.absorbed[k]) lone_page(s.a, s.b, c.result);
            add_flow_records(c, k);
            add_fields(c, k);
        } else {
            continue;  // a step naming no page of its document
        }
        step.index = static_cast<std::int32_t>(k);
        step.pages = s;
        step.records = std::span<const diff>(c.result.items).subspan(first_record);
        return true;
    }
    return false;
}

void comparison_run(comparison& c) {
    comparison_start(c);
    finished_step step;
    while (comparison_next(c, step)) {
    }
    release_contents(c);
}

void compare_docs(const doc& a, const doc& b, diff_result& out, bool with_texts, const reading& how) {
    // Each document's fonts are read once, however many pages share them
    // (the alignment's word lists included).
    comparison c(a, b, how, with_texts);
    comparison_run(c);
    out = std::move(c.result);
}

}  // namespace tessary
