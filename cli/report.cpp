// The program's own JSON: strings escaped by the library's one escaper,
// numbers written in full (inspect shows what the library read, not a
// report's rounded coordinates).
#include "report.h"

#include <cmath>
#include <cstdio>

#include "interface/report.h"

namespace cli {

void append_escaped(std::string& out, std::string_view s) { tessary::json_escape(s, out); }

void append_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char t[40];
    // Seventeen significant digits let a reader recover the same double, at the price of forms
    // like 0.10000000000000001 for 0.1.
    std::snprintf(t, sizeof t, "%.17g", v);
    out += t;
}

void append_int(std::string& out, std::int64_t v) {
    char t[24];
    // The cast matches %lld on platforms where int64_t is long. The longest value has 20
    // characters with its sign, which fits the buffer.
    std::snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
    out += t;
}

}  // namespace cli
