// analyze_page: one page of a loaded document into its page_analysis.
//
// The page's font list is built first, then its decoded content is
// fingerprinted and interpreted in one pass; the words and images the
// interpreter collected move into the analysis.  An analysis never fails:
// a page whose content cannot be obtained is simply empty.
#include <new>

#include "analysis/analysis.h"
#include "decode/decode.h"

namespace tessary {

namespace {

void analyze(const doc& d, int index, page_analysis& out, bool with_words) {
    out = page_analysis{};
    if (index < 0 || index >= d.page_count()) return;
    const page& p = d.pages[static_cast<std::size_t>(index)];
    out.page_number = index + 1;
    out.box_w = p.box_w;
    out.box_h = p.box_h;
    out.rotation = p.rotation;

    interp in;
    in.collect_words = with_words;
    build_font_list(d, p, in);
    buf content;
    if (get_page_content(d.bytes(), d.objs, p, content)) {
        const std::string_view bytes = content.view();
        out.content_hash = fnv1a64(bytes);
        interp_run(in, bytes);
        interp_flush_word(in);
        try {
            out.text.assign(in.page_text.view());
        } catch (const std::bad_alloc&) {
            // The text is left empty; the words still arrive.
        }
        out.words = std::move(in.words);
        out.images = std::move(in.images);
    }
    buf_release(content);
    interp_free(in);
}

}  // namespace

void analyze_page(const doc& d, int index, page_analysis& out) { analyze(d, index, out, true); }

void analyze_page_text(const doc& d, int index, page_analysis& out) { analyze(d, index, out, false); }

void page_analysis_free(page_analysis& pa) { pa = page_analysis{}; }

}  // namespace tessary
