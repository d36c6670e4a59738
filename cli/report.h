// Reading the library's JSON reports and writing the JSON of `inspect`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A box [x, y, w, h] or the corners [x0, y0, x1, y1] of a page's box.
using numbers = std::vector<double>;

// An unmatched run of words and its box.
struct word_run {
    std::string text;
    numbers box;
};

// One change of a page's words with the matched words around it.
struct word_change {
    std::string removed, added, before, after;
};

struct difference {
    std::int64_t page = 0;
    std::string type;
    std::optional<std::string> diff;  // the "diff" member of text reports
    // The detailed reading's members; detailed is set when the record
    // carries page_a and page_b (0 for null: no counterpart).
    bool detailed = false;
    std::int64_t page_a = 0, page_b = 0;
    std::vector<word_run> removed, added;
    std::vector<word_change> changes;
    numbers from, to;   // dimensions_changed (corners) or rotation_changed (one number)
    std::string kind;   // image_changed: "moved" or "replaced"
    numbers box_a, box_b, box;
    // field_changed: the field's name; field_changed and link_changed:
    // each side's value as the view shows it, none for null.
    std::string name;
    std::optional<std::string> value_from, value_to;
};

struct report {
    bool identical = false;
    std::int64_t pages_compared = 0;
    std::vector<std::int64_t> revisions;  // the full reading's count of each file's revisions
    std::vector<difference> differences;
};

// Parses {"identical":..,"pages_compared":..,"differences":[..]}; nullopt
// when the text is not such a report.
std::optional<report> parse_report(std::string_view json);

// Appends s as the inside of a JSON string, up to its first NUL: quote,
// backslash and the control bytes escaped, every other byte unchanged.
void append_escaped(std::string& out, std::string_view s);

// Appends v with "%.17g"; a value that is not finite, which JSON cannot
// hold, is written as null.
void append_double(std::string& out, double v);

void append_int(std::string& out, std::int64_t v);

}  // namespace cli
