// The list of pairs of the program's batch: any text is read into pairs or
// refused at a line, and every pair read is one of its lines cut at its
// first tab.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pairs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<cli::listed_pair> pairs;
    const std::size_t bad = cli::parse_pairs(text, pairs);
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    std::size_t previous = 0;
    for (const cli::listed_pair& p : pairs) {
        // In order, within the text, each side non-empty, A without a tab,
        // neither holding a line feed, and before the refused line.
        if (p.line <= previous || p.line > lines + 1) __builtin_trap();
        if (bad != 0 && p.line >= bad) __builtin_trap();
        if (p.a.empty() || p.b.empty() || p.a.find('\t') != std::string::npos) __builtin_trap();
        if (p.a.find('\n') != std::string::npos || p.b.find('\n') != std::string::npos) __builtin_trap();
        // The line is A, a tab and B, perhaps with a carriage return.
        const std::string line = p.a + '\t' + p.b;
        if (text.find(line) == std::string_view::npos) __builtin_trap();
        previous = p.line;
    }
    if (bad > lines + 1) __builtin_trap();
    return 0;
}
