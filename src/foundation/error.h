// The error text of the calling thread, and the page-tree flag.
//
// Both are per thread: calls from different threads may run at once, each
// with its own message; on one thread calls never overlap, so nothing here
// needs a lock.
#pragma once

#include <cstdint>

namespace tessary {

// The last error message of this thread, NUL-terminated; empty when there
// is none.
extern thread_local char g_err[1024];

// Raised by the page tree walk when a /Kids array holds a page dictionary
// written inline; tested and cleared by the loading of a document pair.
extern thread_local std::int32_t g_inline_kids;

// printf-style; the message is cut at 1023 bytes.  Never fails.
void set_error(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace tessary
