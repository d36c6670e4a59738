// The filter chain with a fuzzed dictionary: the input is "<<dict>>" bytes
// up to the first "stream" keyword, then the data.
#include <string_view>

#include "document/content.h"
#include "foundation/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    tessary::obj_entry e;
    e.num = 1;
    e.body_pos = 0;
    e.stream_pos = tessary::find_kw(file, 0, "stream");
    e.is_stream = 1;
    e.data_start = e.stream_pos < 0 ? 0 : e.stream_pos + 6;
    e.data_end = static_cast<std::int64_t>(size);
    tessary::buf out;
    (void)tessary::decode_stream(file, e, out);
    return 0;
}
