// The font-program encoding readers on fuzzed programs: the same bytes as
// Type 1 clear text and as CFF (bare or inside an OpenType font).  A result
// must keep its promises whatever the input: nothing but names of at most
// 255 bytes, nothing at all after false, no names beside `standard`.
#include <cstdint>
#include <string_view>

#include "analysis/fontprog.h"

namespace {

void check(bool found, const tessary::builtin_encoding& e) {
    for (const auto& n : e.names) {
        if (n.size() > 255 || n == ".notdef") __builtin_trap();
        if ((!found || e.standard) && !n.empty()) __builtin_trap();
    }
    if (!found && e.standard) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    tessary::builtin_encoding e;
    check(tessary::type1_encoding(program, e), e);
    const bool found = tessary::cff_encoding(program, e);
    check(found, e);
    if (found && e.standard) __builtin_trap();
    return 0;
}
