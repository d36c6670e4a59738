// The flow match: each document's words, page after page, as one sequence,
// matched as a whole, so that words pushed over a page break are not
// changes, and runs of words that moved are told from removals and
// additions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "compare/compare.h"

namespace tessary {

// The bounds of the match: at most max_flow_edits words removed and added
// in all, and max_flow_work steps of the search; past either the match is
// given up and the pages are matched one pair at a time.
inline constexpr std::int32_t max_flow_edits = 2000;
inline constexpr std::uint64_t max_flow_work = 200'000'000;
// A run of at least this many words removed at one place and added at
// another in the same order is a move.
inline constexpr std::size_t min_move_words = 5;

// One page of a flow: its number (0-based) and its words.
struct flow_page {
    std::int32_t page = 0;
    std::vector<word> words;
};

// A change of the flow and the pages (indices into the flows' page lists)
// its first removed and first added words stand on, -1 for none.
struct flow_change {
    word_change change;
    std::int32_t slot_a = -1, slot_b = -1;
};

// A run of words that moved: its text, the pages (indices into the flows'
// page lists) it starts on, and the boxes of its words on those pages,
// merged into line boxes.
struct flow_move {
    std::string text;
    std::int32_t slot_a = -1, slot_b = -1;
    std::vector<rect> box_a, box_b;
};

// What the match found: for each page of each flow a flag per word (0
// unmatched, 1 matched, 2 moved), the changes in order and the moves in
// the order they arrive.
struct flow_outcome {
    std::vector<std::vector<std::uint8_t>> flags_a, flags_b;
    std::vector<flow_change> changes;
    std::vector<flow_move> moves;
};

// Matches the two flows (their pages in document order).  A word that ends
// in a hyphen at the end of a line, with the first word of the next line,
// is one word of the flow, equal to both its joined forms ("docu-" "ment"
// is "document" and "docu-ment").  False past the bounds or without
// memory; out is then left empty.
[[nodiscard]] bool flow_match(std::span<const flow_page> a, std::span<const flow_page> b, flow_outcome& out);

}  // namespace tessary
