// The report's output buffer and the two number formats it writes.
#include <charconv>
#include <cmath>
#include <system_error>

#include "visual/visual.h"

namespace tessary {

void pdf_out::put(std::string_view s) {
    if (s.empty()) return;
    const std::uint64_t before = b.len;
    buf_bytes(b, s);
    if (!b.data || b.len != before + s.size()) lost = true;
}

void pdf_out::put_int(std::int64_t v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    put(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

namespace {

// v with the given number of decimals, as "%.Nf" writes it in the "C"
// locale: the decimal point is a point whatever locale the host program
// has chosen, so a report written under a decimal comma is the same file.
// The buffer holds the widest finite value (309 digits) with its decimals.
std::string fixed(double v, int decimals, bool trim) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    std::string_view s(text, r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text) : 0);
    if (trim) {
        while (s.size() > 1 && s.back() == '0') s.remove_suffix(1);
        if (s.size() > 1 && s.back() == '.') s.remove_suffix(1);
    }
    return std::string(s);
}

}  // namespace

std::string fmt_f(double v) { return std::isfinite(v) ? fixed(v, 4, true) : "0"; }

std::string fmt_2f(double v) { return std::isfinite(v) ? fixed(v, 2, false) : "0.00"; }

}  // namespace tessary
