// The stream predictors.  The first five bytes pick the parameters (the
// predictor, colors, bits per component and a 16-bit column count with
// three values kept for the extremes); the rest is the predicted data.
// Whatever the parameters, the output is never longer than the data, and
// its length follows from the row width alone.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decode/predict.h"

namespace {

constexpr int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 0, 3, 16};
constexpr int depths[] = {1, 2, 4, 8, 16, 0, 3, 32};

int columns_of(unsigned v) {
    switch (v) {
    case 0xFFFF: return INT_MAX;
    case 0xFFFE: return -1;
    case 0xFFFD: return 1 << 28;
    default: return static_cast<int>(v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const tessary::predictor_params p{
        .predictor = predictors[data[0] % std::size(predictors)],
        .colors = data[1] % 34,
        .bits_per_component = depths[data[2] % std::size(depths)],
        .columns = columns_of(data[3] | static_cast<unsigned>(data[4]) << 8),
    };
    const std::span<const std::uint8_t> in(data + 5, size - 5);
    std::vector<std::uint8_t> out{1, 2, 3};
    if (!tessary::undo_predictor(p, in, out)) {
        if (!out.empty()) __builtin_trap();
        return 0;
    }
    if (out.size() > in.size()) __builtin_trap();
    if (p.predictor == 1) {
        if (out.size() != in.size() || (!in.empty() && std::memcmp(out.data(), in.data(), in.size()) != 0))
            __builtin_trap();
    } else if (p.predictor == 2) {
        if (out.size() != in.size()) __builtin_trap();
    } else {
        // One tag byte less for each row begun.
        const std::uint64_t row = (static_cast<std::uint64_t>(p.colors) * static_cast<std::uint64_t>(p.columns) *
                                       static_cast<std::uint64_t>(p.bits_per_component) + 7) / 8;
        const std::uint64_t rows = (in.size() + row) / (row + 1);
        if (out.size() != in.size() - rows) __builtin_trap();
    }
    return 0;
}
