// compare_docs: the pages of the two documents paired (by position, or
// as the alignment matches them), each pair compared, and a record for
// every page only one of them has.
//
// Each pair is analysed, compared and released before the next, so at
// most two page analyses are alive at once however long the documents
// are (with their two decoded contents).
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "analysis/font_info.h"
#include "analysis/xobject.h"
#include "analysis/paint.h"
#include "compare/compare.h"
#include "foundation/mem.h"

namespace tessary {

namespace {

// What the reading of annotations keeps for the whole comparison: each
// document's links, the pages the alignment pairs, and the field records
// by the step they are reported at.
struct viewer_data {
    link_context links_a, links_b;
    std::vector<std::int32_t> a_to_b;
    std::vector<std::vector<diff>> fields_at;  // by step
};

// Whether a viewer draws an annotation over page i of d.
bool draws_annotations(const doc& d, std::int32_t i, font_cache& cache) {
    if (!page_may_have_annotations(d, d.pages[static_cast<std::size_t>(i)])) return false;
    const std::shared_ptr<const std::vector<annotation>> list = page_annotations_of(d, i, &cache);
    return std::any_of(list->begin(), list->end(), [](const annotation& a) { return a.drawn(); });
}

// Appends the field records of step `step`.
void add_fields(viewer_data* viewer, std::int32_t step, diff_result& out) {
    if (!viewer || step < 0 || static_cast<std::size_t>(step) >= viewer->fields_at.size()) return;
    for (diff& d : viewer->fields_at[static_cast<std::size_t>(step)]) {
        out.identical = 0;
        // A record without room is dropped, as diff_result_add drops one.
        if (!reserve_doubling(out.items, 16)) return;
        out.items.push_back(std::move(d));
    }
}

// Compares page i of a with page j of b into out.  The records carry
// j + 1 as their page and both page numbers.
void compare_pair(const doc& a, std::int32_t i, const doc& b, std::int32_t j, diff_result& out, bool with_texts,
                  const pair_hook& after_step, std::int32_t step, const reading& how, font_cache& fonts_a,
                  font_cache& fonts_b, viewer_data* viewer) {
    const std::size_t first_record = out.items.size();
    // The pair's records, its links' among them, take both page numbers
    // once it is compared; the fields reported here carry their own.
    auto number = [&] {
        if (viewer)
            compare_links(a, i, b, j, viewer->a_to_b, viewer->links_a, viewer->links_b, out, &fonts_a, &fonts_b);
        for (std::size_t k = first_record; k < out.items.size(); ++k) {
            diff& d = out.items[k];
            d.page = j + 1;
            d.page_a = i + 1;
            d.page_b = j + 1;
        }
        add_fields(viewer, step, out);
    };
    // A pair with equal contents and equal font lists has equal
    // analyses but for the size and rotation, so it is not interpreted.
    // Otherwise the word lists take part only when the texts differ,
    // and the fingerprints only when the texts are equal: the words are
    // collected, or the fingerprints computed, only in those cases.
    // Equal contents have equal fingerprints, so those are not computed.
    // (The full reading's fingerprint comes from the interpretation
    // itself.)
    page_content old_content, new_content;
    page_content_get(a, i, old_content, how);
    page_content_get(b, j, new_content, how);
    page_analysis old_page, new_page;
    // Where forms are drawn or images compared by content, a page that
    // uses an XObject shows what that object holds, which equal
    // contents settle only when the objects are the same bytes too; the
    // drawing also paints with the graphics states, patterns, shadings
    // and colour spaces its resources name.
    const bool uses_xobjects =
        how.drawing || (how.forms && old_content.bytes.view().find("Do") != std::string_view::npos);
    if (old_content.found == new_content.found && old_content.bytes.view() == new_content.bytes.view() &&
        page_fonts_equal(a, i, b, j, how, &fonts_a, &fonts_b) &&
        (!uses_xobjects || page_xobjects_equal(a, i, b, j, &fonts_a, &fonts_b)) &&
        (!how.annotations || (!draws_annotations(a, i, fonts_a) && !draws_annotations(b, j, fonts_b)))) {
        analyze_page_geometry(a, i, old_page, how);
        analyze_page_geometry(b, j, new_page, how);
        compare_page_pair(old_page, new_page, out, with_texts, how.details, how.flow && how.fonts);
        number();
        if (after_step) after_step(step, &new_content);
        return;
    }
    // The full reading places every glyph whether or not the words are
    // kept, so it keeps them at once rather than reading the pair twice.
    analyze_page_content(a, i, old_content, old_page, how.fonts, how, &fonts_a);
    analyze_page_content(b, j, new_content, new_page, how.fonts, how, &fonts_b);
    if (how.fonts) {
    } else if (old_page.compared_text() != new_page.compared_text()) {
        analyze_page_content(a, i, old_content, old_page, true, how, &fonts_a);
        analyze_page_content(b, j, new_content, new_page, true, how, &fonts_b);
    } else if (!how.fonts &&
               (old_content.found != new_content.found || old_content.bytes.view() != new_content.bytes.view())) {
        old_page.content_hash = page_content_fingerprint(old_content);
        new_page.content_hash = page_content_fingerprint(new_content);
    }
    // Two drawings whose rounded records differ are drawn again and
    // compared within the rounding steps: a value on a boundary of the
    // rounding does not make a change.  With flow the drawing is compared
    // without its glyphs.
    const bool flow = how.flow && how.fonts;
    std::uint64_t& old_print = flow ? old_page.drawing_hash : old_page.content_hash;
    std::uint64_t& new_print = flow ? new_page.drawing_hash : new_page.content_hash;
    if (how.drawing && how.fonts && old_content.found && new_content.found && old_print != new_print &&
        old_page.compared_text() == new_page.compared_text() &&
        records_close(page_paint_records(a, i, old_content, how, &fonts_a),
                      page_paint_records(b, j, new_content, how, &fonts_b), !flow))
        new_print = old_print;
    compare_page_pair(old_page, new_page, out, with_texts, how.details, flow);
    page_analysis_free(old_page);
    page_analysis_free(new_page);
    number();
    if (after_step) after_step(step, &new_content);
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
// number.  Null when memory runs out: links and fields are then left out.
std::unique_ptr<viewer_data> viewer_data_of(const doc& a, const doc& b, std::span<const page_step> steps) {
    try {
        auto v = std::make_unique<viewer_data>();
        v->links_a = link_context_of(a);
        v->links_b = link_context_of(b);
        v->a_to_b.assign(static_cast<std::size_t>(a.page_count()), -1);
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
            if (in_a && in_b) v->a_to_b[static_cast<std::size_t>(s.a)] = s.b;
        }
        std::vector<diff> fields = compare_fields(a, b);
        if (fields.empty() || first < 0) return v;
        v->fields_at.resize(steps.size());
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
            v->fields_at[static_cast<std::size_t>(at)].push_back(std::move(d));
        }
        return v;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void run_steps(const doc& a, const doc& b, std::span<const page_step> steps, diff_result& out, bool with_texts,
               const pair_hook& after_step, const reading& how, font_cache& fonts_a, font_cache& fonts_b) {
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(a.page_count(), b.page_count());
    out.revisions_a = a.revisions;
    out.revisions_b = b.revisions;
    const std::unique_ptr<viewer_data> viewer = how.annotations ? viewer_data_of(a, b, steps) : nullptr;
    std::int32_t step = 0;
    for (const page_step& s : steps) {
        const bool in_a = s.a >= 0 && s.a < a.page_count(), in_b = s.b >= 0 && s.b < b.page_count();
        if (in_a && in_b) {
            compare_pair(a, s.a, b, s.b, out, with_texts, after_step, step, how, fonts_a, fonts_b, viewer.get());
        } else if ((in_a && s.b < 0) || (in_b && s.a < 0)) {
            lone_page(s.a, s.b, out);
            add_fields(viewer.get(), step, out);
            if (after_step) after_step(step, nullptr);
        }
        ++step;
    }
}

}  // namespace

void compare_docs(const doc& a, const doc& b, diff_result& out, bool with_texts, const pair_hook& after_pair,
                  const reading& how) {
    // Each document's fonts are read once, however many pages share them
    // (the alignment's word lists included).
    font_cache fonts_a, fonts_b;
    const std::vector<page_step> steps = align_pages(a, b, how, &fonts_a, &fonts_b);
    run_steps(a, b, steps, out, with_texts, after_pair, how, fonts_a, fonts_b);
}

void compare_steps(const doc& a, const doc& b, std::span<const page_step> steps, diff_result& out, bool with_texts,
                   const pair_hook& after_step, const reading& how) {
    font_cache fonts_a, fonts_b;
    run_steps(a, b, steps, out, with_texts, after_step, how, fonts_a, fonts_b);
}

}  // namespace tessary
