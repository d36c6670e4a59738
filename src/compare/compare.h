// The difference list and the page-by-page comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "compare/align.h"
#include "document/annots.h"
#include "document/doc.h"

namespace tessary {

struct rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// A run of unmatched words: consecutive words of one page, on one line,
// that the word match left without a counterpart.
struct word_run {
    std::string text;  // the words joined with a space
    rect box;          // the union of their boxes
};

// One change of the word match: the words between two matched words (or
// the page's ends) that only one page has, and the matched words around
// it, up to change_context of them (and change_context_bytes of their
// texts and spaces) on each side.
struct word_change {
    std::string removed, added;  // the old and the new page's words, joined with a space
    std::string before, after;   // the matched words just before and after
};
constexpr std::size_t change_context = 10;
constexpr std::size_t change_context_bytes = 400;

struct diff {
    std::int32_t page = 0;
    // The page's number in each file; 0 where it has no counterpart (an
    // added page has no page_a, a removed one no page_b).
    std::int32_t page_a = 0, page_b = 0;
    char type[32] = {0};
    std::optional<std::string> text;  // the diff text of a text difference
    std::vector<rect> added_rects;
    std::vector<rect> removed_rects;

    // What the detailed records say, filled by compare_page_pair whatever
    // the reading (the report writes it only when asked).
    // Text records: the unmatched words of each page, their changes, and
    // where the diff text's halves lie ("- OLD\n+ NEW"): the old text's
    // and the new text's lengths.
    std::vector<word_run> removed_words, added_words;
    std::vector<word_change> changes;
    std::size_t old_text_size = 0, new_text_size = 0;
    // Each page's words as lines (a line feed where the words go to another
    // line), for the changed-lines view of the text; empty without words.
    std::string old_lines, new_lines;
    bool has_lines = false;
    // dimensions_changed: each page's box x0 y0 x1 y1; rotation_changed:
    // the degrees in from[0] and to[0].
    double from[4] = {0, 0, 0, 0}, to[4] = {0, 0, 0, 0};
    // image_changed: "moved" or "replaced", with the image's box in each
    // page; image_added and image_removed: box_b or box_a.
    char kind[12] = {0};
    rect box_a, box_b;
    // field_changed: the field's qualified name and its value in each file;
    // link_changed: each file's target as text (kind none where that file
    // has no link there) and the link's /Rect as x0 y0 x1 y1.
    std::string name;
    field_value value_a, value_b;
    double corners[4] = {0, 0, 0, 0};

    [[nodiscard]] std::int32_t added_count() const { return static_cast<std::int32_t>(added_rects.size()); }
    [[nodiscard]] std::int32_t removed_count() const { return static_cast<std::int32_t>(removed_rects.size()); }
};

struct diff_result {
    std::int32_t identical = 1;
    std::int32_t pages_compared = 0;
    // The revisions of each document, when the reading counted them (the
    // full reading); 0 otherwise.
    std::int32_t revisions_a = 0, revisions_b = 0;
    std::vector<diff> items;   // grows to 16, then doubles
    [[nodiscard]] std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    [[nodiscard]] std::int32_t capacity() const { return static_cast<std::int32_t>(items.capacity()); }
};

// Appends one record with copies of text (may be null) and both rectangle
// lists (null or a count of 0 stores none).  Returns whether the record
// was added (it is then items.back()); without room it is dropped.
bool diff_result_add(diff_result& r, std::int32_t page, const char* type, const char* text,
                     const rect* added, std::int32_t added_count, const rect* removed,
                     std::int32_t removed_count);
void diff_result_free(diff_result& r);

struct comparison;

// Compares a and b into out (overwritten): the pages paired as
// align_pages pairs them for the reading `how` (page i with page i unless
// how.align), through a comparison record (comparison.h) run to its end.
// Without with_texts the text records carry no diff text.  A pair's
// records carry the second document's page number as `page`, a removed
// page's record the first document's.
void compare_docs(const doc& a, const doc& b, diff_result& out, bool with_texts = true, const reading& how = {});

// Runs the per-page tests (geometry, images, then text or fingerprint) on
// the analyses of one page of each document; the records carry the old
// page's page_number.  With details (and texts), text records also keep
// the words removed and added, the changes with their context and the
// pages' lines, which only the detailed report writes.
void compare_page_pair(const page_analysis& old_pa, const page_analysis& new_pa, diff_result& out,
                       bool with_texts = true, bool details = true);

// What a viewer knows beside the pages' drawings, compared.
//
// The link records of page i of c's first document against page j of its
// second (0-based): links are paired by their /Rect (each corner within a
// point), a destination page of a through c.a_to_b (a's page → b's page,
// -1 for none).  A pair with other targets, and a link only one page has,
// is a "link_changed".  Appended to c.result with page j + 1.  Each
// side's cache keeps its page's annotations for the other steps that
// read them.
void compare_links(comparison& c, std::int32_t i, std::int32_t j);
// The "field_changed" records of the two documents' form data: one for
// each qualified name whose value differs (a field only one file has
// counts with no value in the other), with page_a and page_b the pages of
// its first widgets (1-based; 0 for none), in a's field order and then
// b's new fields.  `page` is left 0 for the caller to place.
[[nodiscard]] std::vector<diff> compare_fields(const doc& a, const doc& b);

// Merges neighbouring boxes on one line in place; returns the new length.
int merge_rects(rect* r, int n);

// The line diff of two page texts: the lines that differ, each as "- LINE"
// or "+ LINE", with one unchanged line ("  LINE") of context on each side
// and "..." where unchanged lines are left out; lines joined with "\n".
// The lines are the texts split at their line feeds.  The line match is a
// longest common subsequence within the bound of the word match; past it,
// the lines between the common first and last ones are all changed.
// Null without memory.
std::optional<std::string> line_diff(std::string_view old_text, std::string_view new_text);

// Words joined into lines of text, a line feed where they go to another
// line (a baseline off by more than half their height, or a start left of
// the previous word's).
std::string lines_of_words(const std::vector<word>& words);
// The same merge with the boxes filed by line, which long lists take: each
// box is tried only against the boxes of its own and the neighbouring
// lines.  May throw std::bad_alloc, leaving r as it was.
int merge_rects_indexed(rect* r, int n);

}  // namespace tessary
