// The part of tessary compare that tessary text shares: run the library's
// report, then print it as JSON or as the person's view.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "args.h"
#include "report.h"

namespace cli {

// tessary_compare_with or tessary_text_with.
using report_fn = const char* (*)(const char* path_a, const char* path_b, const char* options);

// Appends the lines shown below the "page N: type" line of a difference.
using detail_fn = std::function<void(std::string& out, const difference& d)>;

// What the library said about one pair: its report, as written and as
// read, or why there is none.
struct report_outcome {
    std::string json;  // the one-line report; empty when there is none
    report parsed;     // json read; meaningful only when error is empty
    std::string error; // the library's message, or why its report cannot be read
};

// Runs `library` on path_a and path_b with `options` (see options_text)
// and takes its report before the calling thread's next call replaces it.
// Safe to call from many threads at once: the library keeps its state per
// thread.  This is the one path every comparison of the program takes.
report_outcome run_report(report_fn library, const char* path_a, const char* path_b, const char* options);

// Runs `library` on the two files of a with the reading a chose, and prints
// its report as it is (--json) or as one line per difference, `details`
// (when set) adding its lines, and the summary.  Returns the exit status:
// 0 or 1 as the report says "identical", 2 with the message on standard
// error (and the usage line for a wrong number of files).
int show_report(const args& a, std::string_view usage_line, report_fn library, const detail_fn& details);

}  // namespace cli
