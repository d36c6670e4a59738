// The comparison record: the two documents with what is read from each
// once per comparison, the reading, the page steps and the difference
// list, and the walk over the steps that fills it.
//
// A comparison is started (the pages aligned, the list emptied), then
// hands out its steps one at a time, each compared and its records in
// the list before the view that asked for it sees it.  The views (the
// JSON and text reports, the visual report) read the finished list or
// those finished steps; none of them runs inside the comparison.  At
// most two page analyses are alive at once however long the documents
// are: a step's analyses are released before it is handed out, and its
// two decoded contents when the next one starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/font_info.h"
#include "compare/align.h"
#include "compare/compare.h"
#include "document/annots.h"
#include "document/doc.h"
#include "foundation/reading.h"

namespace tessary {

// One document of a comparison and what is derived from it once: the
// fonts, forms, images, colour spaces and the annotations of the page read
// last (cache), what its links need to find their pages (links, read when
// the reading compares links), and the decoded content of the page it
// compared last, for the view that draws that page.  The streams of an
// encrypted document stay decrypted in the doc itself (doc::decrypted),
// where the readers below the comparison find them.
struct side {
    explicit side(const doc& d_) : d(d_) {}
    side(const side&) = delete;
    side& operator=(const side&) = delete;
    const doc& d;
    doc_cache cache;
    link_context links;
    // The content of page content_page (-1 for none) as the comparison
    // decoded it, until the next step starts.
    std::int32_t content_page = -1;
    page_content content;
};

// What the flow match (reading::flow) settled before the steps run, when
// it ran within its bounds: each page's word flags (flow.h; empty for a
// page not in the flow: one of a pair found equal), by step the changes
// that begin there and the moves and moved pages reported there, and the
// steps of pages only one file has that need no record of their own (their
// words stand elsewhere, or the page moved).
struct flow_plan {
    bool matched = false;
    std::vector<std::vector<std::uint8_t>> flags_a, flags_b;
    std::vector<std::vector<word_change>> changes_at;
    std::vector<std::vector<diff>> records_at;
    std::vector<std::uint8_t> absorbed;
    // By step: the pairs that read the same but for size and rotation.
    std::vector<std::uint8_t> unchanged;
    // Pages that moved: a's page and b's (0-based).
    std::vector<std::pair<std::int32_t, std::int32_t>> moved_pages;
};

// A step the comparison has finished: its place in comparison::steps, its
// pages, and its records, which stay valid until the next step is asked
// for.
struct finished_step {
    std::int32_t index = 0;
    page_step pages;
    std::span<const diff> records;
};

struct comparison {
    comparison(const doc& a_, const doc& b_, const reading& how_, bool with_texts_ = true)
        : a(a_), b(b_), how(how_), with_texts(with_texts_) {}
    comparison(const comparison&) = delete;
    comparison& operator=(const comparison&) = delete;
    side a, b;
    reading how;
    // Without texts the text records carry no diff text: the visual report
    // draws rectangles only and need not hold two page texts per changed
    // page.
    bool with_texts = true;
    // The steps, in report order (align_pages), and the records of those
    // compared so far.
    std::vector<page_step> steps;
    diff_result result;
    // What links and fields need over the whole comparison, when the
    // reading compares them and memory was found (viewer): a's page → b's
    // page as the steps pair them (-1 for none), and the field records by
    // the step they are reported at.
    bool viewer = false;
    std::vector<std::int32_t> a_to_b;
    std::vector<std::vector<diff>> fields_at;
    flow_plan flow;
    // The next step to compare.
    std::size_t next = 0;
};

// Aligns the pages into c.steps (with the sides' caches, so each font is
// read once for the alignment and the comparison both) and empties
// c.result, setting its page count and revisions.  With links compared,
// also reads each side's link context and compares the fields.  Throws
// std::bad_alloc only when not even the positional steps can be had.
void comparison_start(comparison& c);

// Compares the next step that names a page of either document into
// c.result and describes it in `step`; false when every step is done.  A
// pair's records carry the second document's page number as `page`, a
// removed page's record the first document's.
bool comparison_next(comparison& c, finished_step& step);

// Starts c and compares every step.
void comparison_run(comparison& c);

}  // namespace tessary
