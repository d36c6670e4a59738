// The part of tessary compare that tessary text and tessary batch share:
// compare two files with the core's own comparison, then print its list
// as the library's JSON or as the person's view.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "args.h"
#include "compare/compare.h"

namespace cli {

// What one comparison found: its list, or why there is none.
struct outcome {
    tessary::diff_result list;
    std::string error;  // the library's message; empty when the list is there
};

// Compares the files at path_a and path_b with the reading how.  Safe to
// call from many threads at once: the library keeps its error text per
// thread.  This is the one path every comparison of the program takes.
outcome compare_files(const std::string& path_a, const std::string& path_b, const tessary::reading& how);

// The library's one-line JSON report of o's list (the text report with
// text_only), as tessary_compare_with and tessary_text_with write it; false
// with the library's message in error when memory runs out.
[[nodiscard]] bool report_json_text(const outcome& o, bool text_only, const tessary::reading& how, std::string& json,
                                    std::string& error);

// Appends the lines shown below the "page N: ..." line of a difference.
using detail_fn = std::function<void(std::string& out, const tessary::diff& d)>;

// Compares the two files of a with the reading a chose and prints the
// report as JSON (--json) or as one line per difference it lists (the text
// report's with text_only), `details` (when set) adding its lines, and the
// summary.  Returns the exit status: 0 or 1 as the report says
// "identical", 2 with the message on standard error (and the usage line
// for a wrong number of files).
int show_report(const args& a, std::string_view usage_line, bool text_only, const detail_fn& details);

}  // namespace cli
