// Stream decoding: the filter chain of one stream's data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "decode/predict.h"
#include "foundation/buf.h"

namespace tessary {

// Starts out afresh (4096 bytes, length 0) and fills it with `data` run
// through the filters that the stream dictionary `dict` names in /Filter,
// in order.  Unknown filters pass the data on unchanged; no filter means
// the data as it is.  1 when decoded (possibly no bytes), 0 when a Flate
// or LZW stage does not decode in its area or memory runs out.
std::int32_t decode_filters(std::string_view dict, std::span<const std::uint8_t> data, buf& out);

// One filter of a stream as the full reading reads it: its name (full or
// abbreviated) and the predictor its /DecodeParms names.
struct filter_step {
    std::string_view name;
    predictor_params predict;
    int early_change = 1;  // LZW's /EarlyChange
};

// The full reading's chain: data through each step in order, the filters
// by their full names and their abbreviations (Fl, LZW, AHx, A85, RL),
// RunLengthDecode too, and the predictor undone after Flate and LZW.  A
// filter of images passes its data on.  Starts out afresh; 1 when decoded,
// 0 when a stage fails (a predictor's parameters out of range included)
// or memory runs out.
std::int32_t decode_steps(std::span<const filter_step> steps, std::span<const std::uint8_t> data, buf& out);

}  // namespace tessary
