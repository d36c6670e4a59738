// The two JSON comparison reports, formatted from a difference list.
#pragma once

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

// Reads the options text of a _with call into how; false with the error
// text set ("invalid options: ...") when it is refused.
[[nodiscard]] bool read_options(const char* options, reading& how);

// Appends text up to its first NUL as the body of a JSON string.
void json_escape(std::string_view text, buf& out);

}  // namespace tessary
