#include "interface/state.h"

#include <cstdarg>
#include <cstdio>

#include "tessary.h"

namespace tessary {

char g_err[1024] = {0};
buf g_json_buf;
std::int32_t g_inline_kids = 0;

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(g_err, sizeof g_err, fmt, ap);
    va_end(ap);
}

}  // namespace tessary

extern "C" {

int tessary_init(void) {
    tessary::g_err[0] = '\0';
    return 1;
}

void tessary_cleanup(void) {
    tessary::buf_release(tessary::g_json_buf);
    tessary::g_err[0] = '\0';
}

const char* tessary_last_error(void) { return tessary::g_err; }

}  // extern "C"
