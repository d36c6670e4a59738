// compare_docs: page i of the first document against page i of the
// second, for every page both have, then the pages only one of them has.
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

void compare_docs(const doc& a, const doc& b, diff_result& out, bool with_texts, const pair_hook& after_pair,
                  const reading& how) {
    const std::int32_t first = a.page_count(), second = b.page_count();
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(first, second);
    out.revisions_a = a.revisions;
    out.revisions_b = b.revisions;

    // Each document's fonts are read once, however many pages share them.
    font_cache fonts_a, fonts_b;
    for (std::int32_t i = 0; i < std::min(first, second); ++i) {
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
        page_content_get(b, i, new_content, how);
        page_analysis old_page, new_page;
        // Where forms are drawn or images compared by content, a page that
        // uses an XObject shows what that object holds, which equal
        // contents settle only when the objects are the same bytes too; the
        // drawing also paints with the graphics states, patterns, shadings
        // and colour spaces its resources name.
        const bool uses_xobjects =
            how.drawing || (how.forms && old_content.bytes.view().find("Do") != std::string_view::npos);
        if (old_content.found == new_content.found && old_content.bytes.view() == new_content.bytes.view() &&
            page_fonts_equal(a, i, b, i, how, &fonts_a, &fonts_b) &&
            (!uses_xobjects || page_xobjects_equal(a, i, b, i, &fonts_a, &fonts_b))) {
            analyze_page_geometry(a, i, old_page, how);
            analyze_page_geometry(b, i, new_page, how);
            compare_page_pair(old_page, new_page, out, with_texts);
            if (after_pair) after_pair(i, new_content);
            continue;
        }
        // The full reading places every glyph whether or not the words are
        // kept, so it keeps them at once rather than reading the pair twice.
        analyze_page_content(a, i, old_content, old_page, how.fonts, how, &fonts_a);
        analyze_page_content(b, i, new_content, new_page, how.fonts, how, &fonts_b);
        if (how.fonts) {
        } else if (old_page.compared_text() != new_page.compared_text()) {
            analyze_page_content(a, i, old_content, old_page, true, how, &fonts_a);
            analyze_page_content(b, i, new_content, new_page, true, how, &fonts_b);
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
                          page_paint_records(b, i, new_content, how, &fonts_b)))
            new_page.content_hash = old_page.content_hash;
        compare_page_pair(old_page, new_page, out, with_texts);
        page_analysis_free(old_page);
        page_analysis_free(new_page);
        if (after_pair) after_pair(i, new_content);
    }

    for (std::int32_t p = first + 1; p <= second; ++p) {
        diff_result_add(out, p, "page_added", nullptr, nullptr, 0, nullptr, 0);
        if (!out.items.empty() && out.items.back().page == p) out.items.back().page_a = 0;
    }
    for (std::int32_t p = second + 1; p <= first; ++p) {
        diff_result_add(out, p, "page_removed", nullptr, nullptr, 0, nullptr, 0);
        if (!out.items.empty() && out.items.back().page == p) out.items.back().page_b = 0;
    }
}

}  // namespace tessary
