// The report's output buffer and the two number formats it writes.
#include <cmath>
#include <cstdio>

#include "visual/visual.h"

namespace tessary {

void pdf_out::put(std::string_view s) {
    if (s.empty()) return;
    const std::uint64_t before = b.len;
    buf_bytes(b, s);
    if (!b.data || b.len != before + s.size()) lost = true;
}

void pdf_out::put_int(std::int64_t v) {
    char text[32];
    int k = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    put(std::string_view(text, static_cast<std::size_t>(k)));
}

std::string fmt_f(double v) {
    if (!std::isfinite(v)) return "0";
    // Room for the widest finite value at four decimals.
    char text[400];
    int k = std::snprintf(text, sizeof text, "%.4f", v);
    std::string_view s(text, static_cast<std::size_t>(k > 0 ? k : 0));
    while (s.size() > 1 && s.back() == '0') s.remove_suffix(1);
    if (s.size() > 1 && s.back() == '.') s.remove_suffix(1);
    return std::string(s);
}

std::string fmt_2f(double v) {
    if (!std::isfinite(v)) return "0.00";
    char text[400];
    int k = std::snprintf(text, sizeof text, "%.2f", v);
    return std::string(text, static_cast<std::size_t>(k > 0 ? k : 0));
}

}  // namespace tessary
