// The cross-reference reader on a fuzzed file: whatever the bytes, the
// chain ends within its bound and every number has one entry, which the
// lookup finds.
#include <string_view>

#include "document/xref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    tessary::xref_data x;
    try {
        tessary::xref_read(file, x);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (x.sections > 64 || x.revisions > x.sections || x.found != (x.sections > 0)) __builtin_trap();
    for (std::size_t k = 0; k < x.entries.size(); ++k) {
        if (k > 0 && x.entries[k - 1].first >= x.entries[k].first) __builtin_trap();
        if (tessary::xref_find(x, x.entries[k].first) != &x.entries[k].second) __builtin_trap();
    }
    return 0;
}
