// The CMap reader: the input is parsed as a CMap, then split as a shown
// string by the map's code space and every code looked up.  The same text
// read a second time into another record (as a child over its parent) must
// give the same answers, since its entries are the same ones again.
#include <string>
#include <string_view>

#include "analysis/cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tessary::cmap once, twice;
    tessary::cmap_parse(text, once);
    tessary::cmap_parse(text, twice);
    tessary::cmap_parse(text, twice);
    if (tessary::cmap_empty(once) != tessary::cmap_empty(twice)) __builtin_trap();
    if (once.wmode != twice.wmode || once.usecmap != twice.usecmap) __builtin_trap();
    std::u32string a, b;
    for (std::size_t pos = 0; pos < size;) {
        std::uint32_t code = 0, again = 0;
        const int n = tessary::cmap_next_code(once, text, pos, code);
        if (n < 1 || n > 4 || static_cast<std::size_t>(n) > size - pos) __builtin_trap();
        if (tessary::cmap_next_code(twice, text, pos, again) != n || again != code) __builtin_trap();
        if (n < 4 && (code >> (8 * n)) != 0) __builtin_trap();
        a.clear();
        b.clear();
        const bool has = tessary::cmap_unicode(once, code, n, a);
        if (has != tessary::cmap_unicode(twice, code, n, b) || a != b) __builtin_trap();
        if (has && a.empty()) __builtin_trap();
        for (const char32_t c : a)
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) __builtin_trap();
        std::uint32_t cid = 0, cid_again = 0;
        const bool has_cid = tessary::cmap_cid(once, code, n, cid);
        if (has_cid != tessary::cmap_cid(twice, code, n, cid_again) || cid != cid_again) __builtin_trap();
        pos += static_cast<std::size_t>(n);
    }
    return 0;
}
