// The library's process-wide state: the error text, the result buffer of
// the JSON reports and the page-tree flag.  Nothing here is guarded; the
// host must never let calls overlap.
#pragma once

#include <cstdint>

#include "interface/buf.h"

namespace tessary {

// The last error message, NUL-terminated; empty when there is none.
extern char g_err[1024];

// The text of the most recent successful JSON report.
extern buf g_json_buf;

// Raised by the page tree walk when a /Kids array holds a page dictionary
// written inline; tested and cleared by the comparison entry points.
extern std::int32_t g_inline_kids;

// printf-style; the message is cut at 1023 bytes.  Never fails.
void set_error(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace tessary
