// The per-thread error text and page-tree flag that error.h declares, and
// set_error, the one writer of the message.
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>

namespace tessary {

thread_local char g_err[1024] = {0};
thread_local std::int32_t g_inline_kids = 0;

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(g_err, sizeof g_err, fmt, ap);
    va_end(ap);
}

}  // namespace tessary
