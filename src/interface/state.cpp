// The library's per-thread state behind the C interface: the result buffer
// of the JSON reports, and the three exported functions that manage it with
// the error text (tessary_init, tessary_cleanup, tessary_last_error).
#include "interface/state.h"

#include "tessary.h"

namespace tessary {

thread_local buf g_json_buf;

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
