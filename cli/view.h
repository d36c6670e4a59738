// The person's view of a detailed record: one line per change, readable
// at a glance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare.h"

namespace cli {

struct view_style {
    bool colour = false;       // ANSI colours for the changed words
    std::size_t context = 0;   // matched words shown on each side of a change
};

// The name of a kind as words: "text changed".
std::string kind_words(tessary::diff_kind k);

// Whether standard output is a terminal and NO_COLOR is not set.
bool colour_wanted();

// Appends the lines of a record of the detailed reading, each "page N:
// WHAT\n" ("page N (page M in A): ..." where the page has another number
// in the first file): one per change of a text record, one for any other
// record.  Coordinates are shown as the report carries them.
void detail_lines(std::string& out, const tessary::diff& d, const view_style& style);

// The line of the pages whose words the flow match found elsewhere
// ("pages 2–5: reflowed\n", B's pages, or A's with " in A" where B has
// none); empty when there are none.  The pages it names go into pages.
std::string reflowed_line(const tessary::diff_result& r, std::vector<std::int32_t>& pages);

// Appends the lines of a detailed diff text, each indented by two spaces:
// "- " lines in red, "+ " lines in green when colour is on, context and
// "..." lines as they are.
void detail_diff(std::string& out, std::string_view diff, bool colour);

}  // namespace cli
