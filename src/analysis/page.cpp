// analyze_page: one page of a loaded document into its page_analysis.
//
// The page's font list is built first, then its decoded content is
// fingerprinted and interpreted in one pass; the words and images the
// interpreter collected move into the analysis.  An analysis never fails:
// a page whose content cannot be obtained is simply empty.
//
// The steps are also offered one by one, for a caller that compares two
// pages: it can fetch both contents, interpret them without the word lists,
// and collect the words or compute the fingerprints only when its tests
// need them.
#include <algorithm>
#include <cstring>
#include <new>

#include "analysis/analysis.h"
#include "analysis/paint.h"
#include "analysis/font_info.h"
#include "analysis/xobject.h"
#include "document/annots.h"
#include "document/content.h"

namespace tessary {

void page_content_get(const doc& d, int index, page_content& c, const reading& how) {
    c.found = false;
    buf_release(c.bytes);
    if (index < 0 || index >= d.page_count()) return;
    const page& p = d.pages[static_cast<std::size_t>(index)];
    // The full reading decodes as the format defines the filters.
    c.found = get_page_content_for(d, p, c.bytes, how) != 0;
}

std::uint64_t page_content_fingerprint(const page_content& c) { return c.found ? fnv1a64(c.bytes.view()) : 0; }

namespace {

// Interprets the content of page `index` into out.  The font list is built
// before get() hands over the content, the order analyze_page has always had.
template <class Get>
void interpret(const doc& d, int index, page_analysis& out, bool with_words, const reading& how, doc_cache* cache,
               Get&& get, std::vector<paint_record>* records = nullptr) {
    analyze_page_geometry(d, index, out, how);
    if (index < 0 || index >= d.page_count()) return;
    const page& p = d.pages[static_cast<std::size_t>(index)];

    interp in;
    in.collect_words = with_words;
    // Without a cache of the caller's the pass keeps its own: a form drawn
    // a thousand times is still read once.
    doc_cache own;
    in.cache = cache ? cache : &own;
    build_font_list(d, p, in, how);
    interp_use_xobjects(d, p, in, how);
    // The drawing is fingerprinted by what it paints; glyphs are painted as
    // the fonts read them, so it needs the full reading of fonts.
    if (how.drawing && in.full) {
        try {
            in.paint = std::make_shared<painter>(records != nullptr, how.flow);
        } catch (const std::bad_alloc&) {
            in.paint.reset();  // the fingerprint of the content instead
        }
    }
    const page_content& c = get();
    // What the viewer draws over the page comes after its content.
    std::shared_ptr<const std::vector<annotation>> annotations;
    bool shown = false;
    if (how.annotations) {
        annotations = page_annotations_of(d, index, in.cache);
        shown = std::any_of(annotations->begin(), annotations->end(), [](const annotation& a) { return a.drawn(); });
    }
    if (c.found || shown) {
        if (c.found) interp_run(in, c.bytes.view());
        if (shown)
            for (const annotation& a : *annotations)
                if (a.drawn()) interp_draw_appearance(in, a.appearance, a.rect);
        if (in.full)
            full_finish(in, out);
        else
            interp_flush_word(in);
        try {
            out.text.assign(in.page_text.view());
        } catch (const std::bad_alloc&) {
            // The text is left empty; the words still arrive.
        }
        out.words = std::move(in.words);
        out.images = std::move(in.images);
        if (records && in.paint) *records = in.paint->records();
    }
    interp_free(in);
}

}  // namespace

void analyze_page_geometry(const doc& d, int index, page_analysis& out, const reading& how) {
    out = page_analysis{};
    if (index < 0 || index >= d.page_count()) return;
    const page& p = d.pages[static_cast<std::size_t>(index)];
    out.page_number = index + 1;
    const page_box b = shown_box(p, how);
    out.box_w = b.w;
    out.box_h = b.h;
    // Without the drawing reading the corner takes no part: a box moved
    // over the drawing compares as it always has.
    if (how.drawing) {
        out.box_x = b.x;
        out.box_y = b.y;
    }
    out.rotation = p.rotation;
}

bool page_fonts_equal(const doc& a, int ia, const doc& b, int ib, const reading& how, doc_cache* cache_a,
                      doc_cache* cache_b) {
    if (ia < 0 || ia >= a.page_count() || ib < 0 || ib >= b.page_count()) return false;
    interp fa, fb;
    fa.cache = cache_a;
    fb.cache = cache_b;
    build_font_list(a, a.pages[static_cast<std::size_t>(ia)], fa, how);
    build_font_list(b, b.pages[static_cast<std::size_t>(ib)], fb, how);
    if (how.fonts) {
        // Fonts with equal names and signatures read every string alike.
        if (!fa.full || !fb.full || fa.full->fonts.size() != fb.full->fonts.size()) return false;
        for (std::size_t k = 0; k < fa.full->fonts.size(); ++k) {
            const full_font &x = fa.full->fonts[k], &y = fb.full->fonts[k];
            if (x.name != y.name || !x.info || !y.info || x.info->signature != y.info->signature ||
                x.info->name != y.info->name)
                return false;
        }
        return true;
    }
    if (fa.font_count != fb.font_count) return false;
    for (std::int32_t k = 0; k < fa.font_count; ++k) {
        const font &x = fa.fonts[k], &y = fb.fonts[k];
        if (std::memcmp(x.name, y.name, sizeof x.name) != 0 || x.widths != y.widths || x.has_base_font != y.has_base_font)
            return false;
    }
    return true;
}

void analyze_page(const doc& d, int index, page_analysis& out, const reading& how) {
    page_content c;
    doc_cache cache;
    interpret(d, index, out, true, how, &cache, [&]() -> const page_content& {
        page_content_get(d, index, c, how);
        return c;
    });
    // The full reading's fingerprint is the interpreter's.
    if (!how.fonts) out.content_hash = page_content_fingerprint(c);
}

void analyze_page_content(const doc& d, int index, const page_content& c, page_analysis& out, bool with_words,
                          const reading& how, doc_cache* cache) {
    interpret(d, index, out, with_words, how, cache, [&]() -> const page_content& { return c; });
}

void page_analysis_free(page_analysis& pa) { pa = page_analysis{}; }

std::vector<paint_record> page_paint_records(const doc& d, int index, const page_content& c, const reading& how,
                                            doc_cache* cache) {
    std::vector<paint_record> records;
    page_analysis out;
    try {
        interpret(d, index, out, false, how, cache, [&]() -> const page_content& { return c; }, &records);
    } catch (const std::bad_alloc&) {
        records.clear();
    }
    page_analysis_free(out);
    return records;
}

}  // namespace tessary
