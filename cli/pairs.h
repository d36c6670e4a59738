// The list of pairs that tessary batch --pairs reads: one "A<TAB>B" a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct listed_pair {
    std::size_t line = 0;  // from 1
    std::string a, b;
};

// Reads text as a list of pairs, A up to the first tab of a line and B the
// rest; empty lines are skipped and a carriage return before the line feed
// is dropped.  Appends the pairs to out in their order.  Returns 0, or the
// number of the first line that holds no pair (no tab, or nothing before
// or after it); out then holds the pairs before that line.
std::size_t parse_pairs(std::string_view text, std::vector<listed_pair>& out);

}  // namespace cli
