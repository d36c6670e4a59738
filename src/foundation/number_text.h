// Numbers as the reports and the program's view write them.
#pragma once

#include <cstdio>
#include <string>

namespace tessary {

// v (finite) rounded to hundredths, without trailing zeros or a bare
// point, and "0" for a negative zero: 612, 595.28, 0.5, -3.
inline std::string hundredths_text(double v) {
    char t[320];  // the longest double written with two decimals fits
    std::snprintf(t, sizeof t, "%.2f", v);
    std::string s(t);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

}  // namespace tessary
