// compare_docs: the pages of the two documents paired (by position, or
// as the alignment matches them), each pair compared, and a record for
// every page only one of them has.
//
// Each pair is analysed, compared and released before the next, so at
// most two page analyses are alive at once however long the documents
// are (with their two decoded contents).
#include <algorithm>
#include <string_view>

#include "analysis/font_info.h"
#include "analysis/xobject.h"
#include "analysis/paint.h"
#include "compare/compare.h"

namespace tessary {

namespace {

// Compares page i of a with page j of b into out.  The records carry
// j + 1 as their page and both page numbers.
void compare_pair(const doc& a, std::int32_t i, const doc& b, std::int32_t j, diff_result& out, bool with_texts,
                  const pair_hook& after_step, std::int32_t step, const reading& how, font_cache& fonts_a,
                  font_cache& fonts_b) {
    const std::size_t first_record = out.items.size();
    // The pair's records take both page numbers once it is compared.
    auto number = [&] {
        for (std::size_t k = first_record; k < out.items.size(); ++k) {
            diff& d = out.items[k];
            d.page = j + 1;
            d.page_a = i + 1;
            d.page_b = j + 1;
        }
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
        (!uses_xobjects || page_xobjects_equal(a, i, b, j, &fonts_a, &fonts_b))) {
        analyze_page_geometry(a, i, old_page, how);
        analyze_page_geometry(b, j, new_page, how);
        compare_page_pair(old_page, new_page, out, with_texts, how.details);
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
    // rounding does not make a change.
    if (how.drawing && how.fonts && old_content.found && new_content.found &&
        old_page.content_hash != new_page.content_hash &&
        old_page.compared_text() == new_page.compared_text() &&
        records_close(page_paint_records(a, i, old_content, how, &fonts_a),
                      page_paint_records(b, j, new_content, how, &fonts_b)))
        new_page.content_hash = old_page.content_hash;
    compare_page_pair(old_page, new_page, out, with_texts, how.details);
    page_analysis_free(old_page);
    page_analysis_free(new_page);
    number();
    if (after_step) after_step(step, &new_content);
}

// The record of a page only one document has: page_added for page j of b,
// page_removed for page i of a.
void lone_page(std::int32_t i, std::int32_t j, diff_result& out) {
    const std::size_t before = out.items.size();
    const bool added = j >= 0;
    diff_result_add(out, added ? j + 1 : i + 1, added ? "page_added" : "page_removed", nullptr, nullptr, 0, nullptr, 0);
    if (out.items.size() > before) (added ? out.items.back().page_a : out.items.back().page_b) = 0;
}

void run_steps(const doc& a, const doc& b, std::span<const page_step> steps, diff_result& out, bool with_texts,
               const pair_hook& after_step, const reading& how, font_cache& fonts_a, font_cache& fonts_b) {
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(a.page_count(), b.page_count());
    out.revisions_a = a.revisions;
    out.revisions_b = b.revisions;
    std::int32_t step = 0;
    for (const page_step& s : steps) {
        const bool in_a = s.a >= 0 && s.a < a.page_count(), in_b = s.b >= 0 && s.b < b.page_count();
        if (in_a && in_b) {
            compare_pair(a, s.a, b, s.b, out, with_texts, after_step, step, how, fonts_a, fonts_b);
        } else if ((in_a && s.b < 0) || (in_b && s.a < 0)) {
            lone_page(s.a, s.b, out);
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
