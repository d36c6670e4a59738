// Stream decoding: the filter chain of one stream's data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/buf.h"

namespace tessary {

// Starts out afresh (4096 bytes, length 0) and fills it with `data` run
// through the filters that the stream dictionary `dict` names in /Filter,
// in order.  Unknown filters pass the data on unchanged; no filter means
// the data as it is.  1 when decoded (possibly no bytes), 0 when a Flate
// or LZW stage does not decode in its area or memory runs out.
std::int32_t decode_filters(std::string_view dict, std::span<const std::uint8_t> data, buf& out);

}  // namespace tessary
