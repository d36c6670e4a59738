// Glyph names and accents: the input is a glyph name for glyph_unicode,
// its first eight bytes a (base, accent) pair for compose_accent and its
// first two an (encoding, code) pair.  Traps where a result breaks what the
// functions promise.
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/encodings.h"

namespace {

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

char32_t read_u32(const std::uint8_t* p) {
    return static_cast<char32_t>(p[0]) | static_cast<char32_t>(p[1]) << 8 | static_cast<char32_t>(p[2]) << 16 |
           static_cast<char32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    std::u32string out = U"#";
    if (tessary::glyph_unicode(name, out)) {
        // Each code point comes from at least one byte of the name.
        if (out.size() < 2 || out.size() - 1 > size || out[0] != U'#') __builtin_trap();
        for (char32_t c : out)
            if (!is_scalar(c)) __builtin_trap();
    } else if (out != U"#") {
        __builtin_trap();
    }

    if (size >= 2) {
        const auto e = static_cast<tessary::base_encoding>(data[0] % 7);
        const std::string_view g = tessary::encoding_glyph(e, data[1]);
        std::u32string t;
        if (!g.empty() && !tessary::glyph_unicode(g, t)) __builtin_trap();
    }

    if (size >= 8) {
        const char32_t base = read_u32(data), accent = read_u32(data + 4);
        const char32_t letter = tessary::compose_accent(base, accent);
        if (letter != 0 && (!tessary::is_accent(accent) || !is_scalar(letter) || letter < 0xC0)) __builtin_trap();
        std::u32string l;
        if (tessary::ligature_letters(base, l) != (base >= 0xFB00 && base <= 0xFB06)) __builtin_trap();
    }
    return 0;
}
