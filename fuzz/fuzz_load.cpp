// Whole-file loading: any bytes give a loaded document or a message.
#include "document/doc.h"
#include "fuzz_support.h"
#include "interface/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessary::doc d;
    if (tessary::doc_load(fuzz::input_file(data, size).c_str(), d)) tessary::doc_free(d);
    tessary::g_inline_kids = 0;
    return 0;
}
