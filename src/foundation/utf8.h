// UTF-8 encoding of one code point, the one form every text of the
// library is written in.
#pragma once

#include <cstddef>
#include <string>

namespace tessary {

// The UTF-8 bytes of cp (1 to 4) in out; returns how many.  A code point
// above U+10FFFF or a surrogate is written as U+FFFD.
inline std::size_t utf8_encode(char32_t cp, char (&out)[4]) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void utf8_append(std::string& s, char32_t cp) {
    char u[4];
    s.append(u, utf8_encode(cp, u));
}

}  // namespace tessary
