// Reading the library's JSON reports and writing the JSON of `inspect`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct difference {
    std::int64_t page = 0;
    std::string type;
    std::optional<std::string> diff;  // the "diff" member of text reports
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
