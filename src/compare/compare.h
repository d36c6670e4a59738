// The difference list and the page-by-page comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/analysis.h"
#include "compare/align.h"
#include "document/annots.h"
#include "document/doc.h"

namespace tessary {

struct paint_record;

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
    // Where the flow match found it: the pages (1-based) its first removed
    // and first added words stand on, 0 for a side without words; both 0
    // in the page-by-page match.
    std::int32_t page_a = 0, page_b = 0;
};
constexpr std::size_t change_context = 10;
constexpr std::size_t change_context_bytes = 400;

// The kinds of change a comparison records, in the order of diff_kind_names.
enum class diff_kind : std::uint8_t {
    dimensions_changed,
    rotation_changed,
    image_added,
    image_removed,
    image_changed,
    text_added,
    text_removed,
    text_changed,
    content_changed,
    page_added,
    page_removed,
    field_changed,
    link_changed,
    style_changed,
    text_moved,
    page_moved,
};

// The one table of the kinds' names: what the reports write as "type".
inline constexpr std::array<std::string_view, 16> diff_kind_names = {
    "dimensions_changed", "rotation_changed", "image_added", "image_removed", "image_changed",
    "text_added",         "text_removed",     "text_changed", "content_changed", "page_added",
    "page_removed",       "field_changed",    "link_changed", "style_changed",   "text_moved",
    "page_moved",
};
static_assert(diff_kind_names.size() == static_cast<std::size_t>(diff_kind::page_moved) + 1,
              "one name for each kind");

[[nodiscard]] constexpr std::string_view diff_kind_name(diff_kind k) {
    return diff_kind_names[static_cast<std::size_t>(k)];
}
// The kind of a name of the table; none for any other text.
[[nodiscard]] std::optional<diff_kind> diff_kind_of(std::string_view name);

[[nodiscard]] constexpr bool is_text_kind(diff_kind k) {
    return k == diff_kind::text_added || k == diff_kind::text_removed || k == diff_kind::text_changed;
}

// text_added, text_removed, text_changed: the diff text, the boxes of each
// page's unmatched words, and what the detailed records say — filled by
// compare_page_pair whatever the reading (the report writes them only
// when asked).
struct text_diff {
    std::optional<std::string> text;  // "- OLD\n+ NEW"; none without texts or memory
    std::vector<rect> added_rects;    // on the second page
    std::vector<rect> removed_rects;  // on the first page
    // The unmatched words of each page, their changes, and where the diff
    // text's halves lie: the old text's and the new text's lengths.
    std::vector<word_run> removed_words, added_words;
    std::vector<word_change> changes;
    std::size_t old_text_size = 0, new_text_size = 0;
    // Each page's words as lines (a line feed where the words go to another
    // line), for the changed-lines view of the text; empty without words.
    std::string old_lines, new_lines;
    bool has_lines = false;
};

// dimensions_changed: each page's box as x0 y0 x1 y1.
struct size_diff {
    double from[4] = {0, 0, 0, 0}, to[4] = {0, 0, 0, 0};
};

// rotation_changed: each page's /Rotate in degrees.
struct rotation_diff {
    std::int32_t from = 0, to = 0;
};

// image_added (box_b), image_removed (box_a) and image_changed (both, and
// what became of the image: moved or replaced; where its placement is
// compared whole (how.flow), also resized, or transformed: turned,
// skewed or flipped at the same size).
struct image_diff {
    enum class change : std::uint8_t { none, moved, replaced, resized, transformed };
    change how = change::none;
    rect box_a, box_b;
};
// "moved", "replaced", "resized", "transformed"; empty for none.
[[nodiscard]] std::string_view image_change_name(image_diff::change c);

// Where the visual report marks a field or a link: on the second file's
// page, the first's, or nowhere (a field no page shows).
enum class mark_side : std::uint8_t { none, first, second };

// A widget's or a link's /Rect as the file gives it (x0 y0 x1 y1), the box
// the visual report marks, and the file it is taken from.
struct annotation_place {
    double corners[4] = {0, 0, 0, 0};
    rect box;
    mark_side side = mark_side::none;
};

// field_changed: the field's qualified name and its value in each file
// (kind none where that file lacks the field).
struct field_diff {
    std::string name;
    field_value from, to;
    annotation_place where;
};

// link_changed: each file's target as text (kind none where that file has
// no link there).
struct link_diff {
    field_value from, to;
    annotation_place where;
};

// text_moved: words the flow match found removed at one place and added
// at another in the same order; the record's page_a and page_b are the
// pages the run starts on in each file, and the boxes those of its words
// on those pages, merged into line boxes.
struct move_diff {
    std::string text;  // the words joined with a space
    std::vector<rect> box_a, box_b;
};

// What of a word's style differs, on one side: each member only where
// the two sides differ (the size in points on the page).
struct style_values {
    std::optional<std::string> font;
    std::optional<double> size;
    std::optional<std::int32_t> colour;  // 0xRRGGBB, or word_style::pattern, other_space
    std::optional<std::int32_t> render;
    friend bool operator==(const style_values&, const style_values&) = default;
};

// One entry of a style_changed record: words the match paired, one after
// another, whose style changed the same way; their texts joined with a
// space and their boxes united on each page.
struct style_word {
    std::string text;
    rect box_a, box_b;
    style_values from, to;
};

// style_changed: the entries in the pages' order, and their boxes on the
// second page, where the visual report marks them.
struct style_diff {
    std::vector<style_word> words;
    std::vector<rect> boxes_b;
};
// "#rrggbb", "pattern" or "other" for a word_style colour.
[[nodiscard]] std::string style_colour_name(std::int32_t colour);

// content_changed: where the drawing differs, as boxes in page space on
// each file's page (filled where the reading compares the text as the
// documents' flow; empty otherwise).
struct drawing_diff {
    std::vector<rect> regions_a, regions_b;
};

// page_added, page_removed and page_moved carry nothing but the kind (a
// moved page's numbers are the record's page_a and page_b).
using diff_payload = std::variant<std::monostate, text_diff, size_diff, rotation_diff, image_diff, field_diff,
                                  link_diff, move_diff, drawing_diff, style_diff>;

// The payload a record of kind k starts with (empty members).
[[nodiscard]] diff_payload diff_payload_of(diff_kind k);

struct diff {
    std::int32_t page = 0;
    // The page's number in each file; 0 where it has no counterpart (an
    // added page has no page_a, a removed one no page_b).
    std::int32_t page_a = 0, page_b = 0;
    diff_kind kind = diff_kind::content_changed;
    diff_payload payload;  // the alternative diff_payload_of(kind) gives

    [[nodiscard]] std::string_view type() const { return diff_kind_name(kind); }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&payload);
    }
    template <class T>
    [[nodiscard]] T* as() {
        return std::get_if<T>(&payload);
    }
};

// The changes a record names, one for each line the program's detailed
// view prints for it: each change of a text record's words (one where it
// has none), each entry of a style record's, one for any other record.
[[nodiscard]] std::size_t diff_change_count(const diff& d);

// The boxes the visual report marks for a record: on the second file's
// page (added) and on the first's (removed).
struct diff_marks {
    std::span<const rect> added, removed;
    [[nodiscard]] bool empty() const { return added.empty() && removed.empty(); }
};
[[nodiscard]] diff_marks marks_of(const diff& d);

struct diff_result {
    std::int32_t identical = 1;
    std::int32_t pages_compared = 0;
    // The revisions of each document, when the reading counted them (the
    // full reading); 0 otherwise.
    std::int32_t revisions_a = 0, revisions_b = 0;
    std::vector<diff> items;   // grows to 16, then doubles
    // With the flow match (reading::flow): the pages (1-based, ascending)
    // of each file whose words all stand elsewhere in the other file's
    // flow, and which have no text record of their own.
    bool flow = false;
    std::vector<std::int32_t> reflowed_a, reflowed_b;
    [[nodiscard]] std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    [[nodiscard]] std::int32_t capacity() const { return static_cast<std::int32_t>(items.capacity()); }
};

// Appends one record of the kind named `type` with copies of text (may be
// null) and both rectangle lists (null or a count of 0 stores none): a
// text record keeps them all; an image record takes box_b from the first
// added rectangle and box_a from the first removed one; other kinds keep
// neither.  Returns whether the record was added (it is then
// items.back()); without room, or for a name that is no kind's, it is
// dropped.
bool diff_result_add(diff_result& r, std::int32_t page, const char* type, const char* text,
                     const rect* added, std::int32_t added_count, const rect* removed,
                     std::int32_t removed_count);
// Appends one record of kind k with its empty payload; null (the record
// dropped) without room.  identical is cleared either way.
diff* diff_result_push(diff_result& r, std::int32_t page, diff_kind k);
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
// pages' lines, which only the detailed report writes.  With flow
// (how.flow), images are compared by their whole placement: any corner
// off by more than the drawing's rounding is a change, and the boxes hold
// all four corners.
//
// With flow the words the match pairs are compared by their styles too,
// into a style_changed record, and where the pages were read with the
// fonts' reading (page_analysis::flow_read) the drawing is compared without
// its glyphs (drawing_hash): their text is the word match's, their font,
// size, colour and render mode the style record's.
void compare_page_pair(const page_analysis& old_pa, const page_analysis& new_pa, diff_result& out,
                       bool with_texts = true, bool details = true, bool flow = false);

// What the flow match settled for one pair of pages: a flag for each word
// of each page (0: unmatched; else matched somewhere in the other flow, or
// moved), the changes that begin on the pair, and whether the drawing
// differs once the glyphs are left out (for a pair whose words all
// matched).
struct pair_flow {
    std::span<const std::uint8_t> old_flags, new_flags;
    std::vector<word_change> changes;
    bool drawing_changed = false;
};
// compare_page_pair with the flow match's verdict on the words in place of
// the page's own word match: a text record only for words left unmatched.
void compare_page_pair(const page_analysis& old_pa, const page_analysis& new_pa, diff_result& out,
                       bool with_texts, bool details, pair_flow& flow);

// The changes of a match of two word lists (their texts): matched_a and
// matched_b flag the words the match paired, the k-th flagged word of a
// with the k-th of b (null: none paired).  Each stretch of unpaired words
// between two pairs is one change, its context taken from b's paired
// words.  With starts, each change's first position in a and in b is
// appended there.  May throw std::bad_alloc.
std::vector<word_change> changes_of(std::span<const std::string_view> a, const std::uint8_t* matched_a,
                                    std::span<const std::string_view> b, const std::uint8_t* matched_b,
                                    std::vector<std::pair<std::size_t, std::size_t>>* starts = nullptr);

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

// Where two pages' drawings differ: the painted records (glyphs left out:
// their words are the text records') matched in order, each list's
// unmatched records' boxes kept within its page's box (x y w h), boxes
// that touch united, at most max_regions a side, past that one box around
// them all.
constexpr std::size_t max_regions = 64;
[[nodiscard]] drawing_diff drawing_regions(std::span<const paint_record> a, std::span<const paint_record> b,
                                           const rect& page_a, const rect& page_b);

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
// Whether word w, after word p, starts another line: off p's baseline by
// more than half their height, or left of p.
[[nodiscard]] bool starts_line(const word& p, const word& w);
// The same merge with the boxes filed by line, which long lists take: each
// box is tried only against the boxes of its own and the neighbouring
// lines.  May throw std::bad_alloc, leaving r as it was.
int merge_rects_indexed(rect* r, int n);

}  // namespace tessary
