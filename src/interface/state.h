// The result buffer of the JSON reports, per thread, beside the error text
// of foundation/error.h.  A report stays valid until the next successful
// report call of the same thread, or its tessary_cleanup.
#pragma once

#include "foundation/buf.h"
#include "foundation/error.h"

namespace tessary {

// The text of this thread's most recent successful JSON report.
extern thread_local buf g_json_buf;

}  // namespace tessary
