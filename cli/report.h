// The pieces of JSON the program writes itself — the lines of inspect and
// of batch — beside the reports the library writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Appends s as the inside of a JSON string, up to its first NUL, escaped
// as the library's reports escape their strings.
void append_escaped(std::string& out, std::string_view s);

// Appends v with "%.17g"; a value that is not finite, which JSON cannot
// hold, is written as null.
void append_double(std::string& out, double v);

void append_int(std::string& out, std::int64_t v);

}  // namespace cli
