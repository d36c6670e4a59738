// The reader of direct objects: every value of the input is read in turn,
// blanks and then a byte are passed over where none starts, and each tree is walked through
// the lookups.  The input is read twice, with the usual depth and with a
// depth of one, so the skipping of too-deep containers runs on every input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/value.h"

namespace {

// Walks v, checking what the reader promises about every tree; returns the
// number of values in it.
std::size_t walk(const tessary::pdf_value& v, int level) {
    using kind = tessary::pdf_value::kind;
    if (level > tessary::pdf_max_depth + 1) __builtin_trap();
    if (v.k == kind::ref && (v.integer <= 0 || v.gen < 0)) __builtin_trap();
    double d = 0;
    const bool number = tessary::pdf_number(v, d);
    if (number != (v.k == kind::integer || v.k == kind::real) || d != d) __builtin_trap();
    const tessary::pdf_value* found = tessary::pdf_get(v, "Type");
    if (found && v.k != kind::dict) __builtin_trap();
    std::size_t n = 1;
    for (const auto& i : v.items) n += walk(i, level + 1);
    // Lookups of the first keys only: a lookup is a linear search.
    for (std::size_t i = 0; i < v.entries.size(); ++i) {
        if (i < 16 && tessary::pdf_get(v, v.entries[i].key) == nullptr) __builtin_trap();
        n += walk(v.entries[i].value, level + 1);
    }
    return n;
}

void read_all(std::string_view text, int depth) {
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    std::int64_t pos = 0;
    while (pos < size) {
        tessary::pdf_value v;
        const std::int64_t before = pos;
        if (!tessary::pdf_parse(text, pos, v, depth)) {
            if (pos != before || v.k != tessary::pdf_value::kind::none) __builtin_trap();
            // Past the blanks first, then one byte: a long run of white
            // space or comments is walked once, not once per byte.
            const std::int64_t next = tessary::pdf_skip_blank(text, pos);
            if (next < pos || next > size) __builtin_trap();
            pos = next > pos ? next : pos + 1;
            continue;
        }
        // Each value consumes at least one byte, and the tree never holds
        // more values than the bytes it was read from.
        if (pos <= before || pos > size) __builtin_trap();
        if (walk(v, 0) > static_cast<std::size_t>(pos - before)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_all(text, 32);
    read_all(text, 1);
    return 0;
}
