// The two JSON comparison reports, formatted from a difference list.
#pragma once

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "compare/compare.h"
#include "foundation/buf.h"
#include "foundation/reading.h"

namespace tessary {

// Appends the one-line report of r to out.  text_only selects the text
// report: only text differences and added or removed pages, each text
// difference with its escaped diff text, and "identical" decided by what
// is listed rather than by r.identical.  With how.details every record
// also says its page in each file and what changed (see tessary.h), and
// the diff text shows the changed lines only.
void report_json(const diff_result& r, bool text_only, buf& out, const reading& how = {});

// Whether the text report lists a record: a text record, an added or a
// removed page.
[[nodiscard]] bool listed_in_text_report(const diff& d);

// Whether a report of the reading `how` counts the changes it lists: the
// detailed records of the flow reading do ("changes", and the program's
// "5 changes on 1 page").
[[nodiscard]] constexpr bool report_counts_changes(const reading& how) { return how.details && how.flow; }

// What a report lists (the text report's records alone with text_only),
// counted: the changes its records name (diff_change_count) and the pages
// those begin on, a pair's page in B and a page only A has (page_b 0) in
// A, each file's pages apart.
struct change_count {
    std::size_t changes = 0, pages = 0;
};
[[nodiscard]] change_count report_change_count(const diff_result& r, bool text_only);

// The report's "identical": r.identical for the full report; for the text
// report, whether it lists nothing.
[[nodiscard]] bool report_identical(const diff_result& r, bool text_only);

// The diff text the text report writes for d: null for a record without
// one, else the record's own text or, with how.details, the lines that
// changed, made into `lines` (the whole text without memory for them).
// The report writes it up to its first NUL.
[[nodiscard]] const std::string* report_diff_text(const diff& d, const reading& how,
                                                  std::optional<std::string>& lines);

// A coordinate as a report carries it: rounded as the report writes it
// and read back, 0 for one that is not finite (written as null).
[[nodiscard]] double reported_number(double v);

// Loads the files at path_a and path_b and compares them into out (as the
// reports do, texts included).  False with the error text set when a file
// cannot be read, and when memory runs out ("out of memory").
[[nodiscard]] bool compare_files(const char* path_a, const char* path_b, diff_result& out, const reading& how);

// Sets the error text of a step that threw, and the page tree flag to 0.
void step_failed(const char* message) noexcept;

// Runs step; false with the error text set ("out of memory", "internal
// error") when it throws, which nothing then passes on.
template <class Step>
[[nodiscard]] bool guarded_step(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        step_failed("out of memory");
    } catch (const std::length_error&) {
        step_failed("out of memory");
    } catch (...) {
        step_failed("internal error");
    }
    return false;
}

// Reads the options text of a _with call into how; false with the error
// text set ("invalid options: ...") when it is refused.
[[nodiscard]] bool read_options(const char* options, reading& how);

// Appends text up to its first NUL as the body of a JSON string: quote,
// backslash and the control bytes escaped, every other byte unchanged.
void json_escape(std::string_view text, buf& out);
void json_escape(std::string_view text, std::string& out);

}  // namespace tessary
