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

// Appends the field records of step `step`.
void add_fields(comparison& c, std::size_t step) {
    if (!c.viewer || step >= c.fields_at.size()) return;
    diff_result& out = c.result;
    for (diff& d : c.fields_at[step]) {
        out.identical = 0;
        // A record without room is dropped, as diff_result_add drops one.
        if (!reserve_doubling(out.items, 16)) return;
        out.items.push_back(std::move(d));
    }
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
void analyze_pair(comparison& c, std::int32_t i, std::int32_t j, page_analysis& old_page, page_analysis& new_page,
                  drawing_diff& regions) {
    const reading& how = c.how;
    side& a = c.a;
    side& b = c.b;
    const page_content& old_content = a.content;
    const page_content& new_content = b.content;
    // Where forms are drawn or images compared by content, a page that
    // uses an XObject shows what that object holds, which equal
    // contents settle only when the objects are the same bytes too; the
    // drawing also paints with the graphics states, patterns, shadings
    // and colour spaces its resources name.
    const bool uses_xobjects =
        how.drawing || (how.forms && old_content.bytes.view().find("Do") != std::string_view::npos);
    if (old_content.found == new_content.found && old_content.bytes.view() == new_content.bytes.view() &&
        page_fonts_equal(a.d, i, b.d, j, how, &a.cache, &b.cache) &&
        (!uses_xobjects || page_xobjects_equal(a.d, i, b.d, j, &a.cache, &b.cache)) &&
        (!how.annotations || (!draws_annotations(a, i) && !draws_annotations(b, j)))) {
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
    analyze_pair(c, i, j, old_page, new_page, regions);
    compare_page_pair(old_page, new_page, out, c.with_texts, c.how.details, c.how.flow);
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

}  // namespace

void comparison_start(comparison& c) {
    c.steps = align_pages(c.a, c.b, c.how);
    diff_result& out = c.result;
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(c.a.d.page_count(), c.b.d.page_count());
    out.revisions_a = c.a.d.revisions;
    out.revisions_b = c.b.d.revisions;
    c.next = 0;
    release_contents(c);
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
            lone_page(s.a, s.b, c.result);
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
