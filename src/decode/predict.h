// Stream predictors: the step after Flate or LZW that /DecodeParms asks
// for, turning differences between neighbouring samples back into samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessary {

// The /DecodeParms entries that shape the rows of predicted data.
struct predictor_params {
    int predictor = 1;           // 1: none, 2: TIFF, 10..15: PNG (each row's tag byte decides)
    int colors = 1;              // 1..32
    int bits_per_component = 8;  // 1, 2, 4, 8, 16
    int columns = 1;             // >= 1
};

// Undoes the predictor on data (the output of Flate or LZW) and replaces
// out with the result, which is never longer than data (PNG rows lose their
// tag byte, TIFF rows keep their size); data may be a view of out itself.
// A row holds ceil(colors * bits_per_component * columns / 8) bytes, and a
// PNG row one tag byte more.  A last row that is short is undone as far as
// it goes; an unknown PNG tag (above 4) leaves its row as it is.
//
// Returns true on success.  Returns false, with out empty, when predictor
// is none of 1, 2, 10..15, when colors, bits_per_component or columns is out
// of range, when a row would exceed 2^28 bytes, or when memory runs out.
// With predictor 1 the other three are not consulted and data is copied.
bool undo_predictor(const predictor_params& p, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace tessary
