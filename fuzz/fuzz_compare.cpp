// The exported functions on a fuzzed file against a fixed one, in both
// orders, in the basic and in the full reading.
#include <cstring>

#include "fuzz_support.h"
#include "tessary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* fixed = TESSARY_SOURCE_DIR "/fuzz/fixed.pdf";
    const char* fuzzed = fuzz::input_file(data, size).c_str();
    const char* out = fuzz::scratch_file().c_str();
    // A report is one strict JSON value, whatever the file holds; a failed
    // call leaves a message.  (Each is checked before the next call
    // replaces it.)
    auto check = [](const char* report) {
        if (report ? !fuzz::strict_json(report) : tessary_last_error()[0] == '\0') __builtin_trap();
    };
    check(tessary_compare(fuzzed, fixed));
    check(tessary_text(fixed, fuzzed));
    if (!tessary_visual(fuzzed, fixed, out) && tessary_last_error()[0] == '\0') __builtin_trap();
    if (!tessary_visual(fixed, fuzzed, out) && tessary_last_error()[0] == '\0') __builtin_trap();
    check(tessary_compare_with(fixed, fuzzed, nullptr));
    check(tessary_text_with(fuzzed, fixed, nullptr));
    if (!tessary_visual_with(fuzzed, fixed, out, nullptr) && tessary_last_error()[0] == '\0') __builtin_trap();
    return 0;
}
