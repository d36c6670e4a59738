// Whole-file loading: any bytes give a loaded document or a message, in
// the basic reading and in the full one (the cross-reference chain, the
// security handler, object streams as values, the page tree as values).
#include "document/doc.h"
#include "fuzz_support.h"
#include "interface/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::input_file(data, size);
    for (const tessary::reading& how : {tessary::reading::basic(), tessary::reading::all()}) {
        tessary::doc d;
        if (tessary::doc_load(path.c_str(), d, how)) tessary::doc_free(d);
        tessary::g_inline_kids = 0;
    }
    return 0;
}
