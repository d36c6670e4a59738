// compare_docs: page i of the first document against page i of the
// second, for every page both have, then the pages only one of them has.
//
// Each pair is analysed, compared and released before the next, so at
// most two page analyses are alive at once however long the documents
// are.  A page's words are collected only when the two texts differ, the
// one case in which the comparison looks at them.
#include <algorithm>
#include <string_view>

#include "compare/compare.h"

namespace tessary {

void compare_docs(const doc& a, const doc& b, diff_result& out) {
    const std::int32_t first = a.page_count(), second = b.page_count();
    std::vector<diff>().swap(out.items);
    out.identical = 1;
    out.pages_compared = std::max(first, second);

    for (std::int32_t i = 0; i < std::min(first, second); ++i) {
        // The word lists take part only when the texts differ, so they are
        // collected only then, by analysing the pair again in full.
        page_analysis old_page, new_page;
        analyze_page_text(a, i, old_page);
        analyze_page_text(b, i, new_page);
        if (std::string_view(old_page.text.c_str()) != std::string_view(new_page.text.c_str())) {
            analyze_page(a, i, old_page);
            analyze_page(b, i, new_page);
        }
        compare_page_pair(old_page, new_page, out);
        page_analysis_free(old_page);
        page_analysis_free(new_page);
    }

    for (std::int32_t p = first + 1; p <= second; ++p)
        diff_result_add(out, p, "page_added", nullptr, nullptr, 0, nullptr, 0);
    for (std::int32_t p = second + 1; p <= first; ++p)
        diff_result_add(out, p, "page_removed", nullptr, nullptr, 0, nullptr, 0);
}

}  // namespace tessary
