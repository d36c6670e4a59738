// predict: undoing the predictors that /DecodeParms names for Flate and LZW
// data.
//
// A producer that predicts writes, for each sample, its difference from a
// neighbour instead of the sample itself, so that smooth images and tables
// of slowly rising numbers (cross-reference streams) compress better.  Two
// families exist.  The TIFF predictor (2) subtracts the same component of
// the pixel to the left.  The PNG predictors (10 to 15) put a tag byte in
// front of every row that picks one of five filters for that row alone.
// Both work on rows of `columns` pixels, each of `colors` components of
// `bits_per_component` bits, a row ending on a byte boundary.
//
// The step runs after the decompressor and before anything reads the
// samples.  It never makes data longer: the output is built in place of a
// copy of the input, and the row before the current one is read back from
// the output, so the only memory held is the output itself.
#include "decode/predict.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace tessary {
namespace {

using bytes = std::span<const std::uint8_t>;

// Above this a row is taken for a damaged dictionary rather than an image:
// 2^28 bytes is a row of 67 million 32-bit pixels.
constexpr std::uint64_t max_row_bytes = std::uint64_t{1} << 28;

// The rows of one stream as its parameters describe them.
struct row_shape {
    std::size_t bytes;    // of a row's samples (a PNG row has one tag byte more)
    std::size_t bpp;      // bytes per pixel as the PNG filters count them
    std::size_t colors;
    int bpc;
    std::size_t samples;  // per row: colors * columns
};

// The shape of p's rows; false when a parameter is out of range or a row
// would exceed max_row_bytes.  The product of the three sizes can pass the
// range of int, so it is taken in 64 bits, where it cannot overflow
// (32 * 16 * 2^31 < 2^41).
bool shape_of(const predictor_params& p, row_shape& s) {
    if (p.colors < 1 || p.colors > 32 || p.columns < 1) return false;
    const int bpc = p.bits_per_component;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
    const std::uint64_t samples = static_cast<std::uint64_t>(p.colors) * static_cast<std::uint64_t>(p.columns);
    const std::uint64_t row = (samples * static_cast<std::uint64_t>(bpc) + 7) / 8;
    if (row > max_row_bytes) return false;
    s.bytes = static_cast<std::size_t>(row);
    s.bpp = std::max<std::size_t>(1, static_cast<std::size_t>(p.colors * bpc / 8));
    s.colors = static_cast<std::size_t>(p.colors);
    s.bpc = bpc;
    s.samples = static_cast<std::size_t>(samples);
    return true;
}

// The Paeth predictor: of the byte to the left (a), the one above (b) and
// the one above and to the left (c), the one nearest to a + b - c, ties
// going to a, then b.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter `tag` on the n bytes of cur (n may fall short of a full
// row), up being the previous row or null for the first.
//
// Format notes:
// - "Left" is bpp bytes back, not one pixel: below 8 bits per component a
//   pixel shares its byte with others and the filters step a whole byte.
// - Left of a row's first pixel and above the first row everything counts
//   as zero; so Up on the first row changes nothing, and Paeth there is Sub.
// - Average takes the floor of the sum over two, the sum in 9 bits: it must
//   not wrap at 256 before halving.
// - Tag 0 is None; a tag above 4 is none of the filters and its row is kept
//   as it came rather than dropping the rest of the stream.
void png_row(std::uint8_t tag, std::uint8_t* cur, const std::uint8_t* up, std::size_t n, std::size_t bpp) {
    switch (tag) {
    case 1:  // Sub
        for (std::size_t i = bpp; i < n; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - bpp]);
        break;
    case 2:  // Up
        if (up)
            for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + up[i]);
        break;
    case 3:  // Average
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            cur[i] = static_cast<std::uint8_t>(cur[i] + (a + b) / 2);
        }
        break;
    case 4:  // Paeth
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= bpp ? up[i - bpp] : 0;
            cur[i] = static_cast<std::uint8_t>(cur[i] + paeth(a, b, c));
        }
        break;
    default:  // None, or a tag no filter has
        break;
    }
}

// PNG rows: a tag byte, then up to s.bytes bytes.  out has room for all of
// data, and the rows already undone in it are the rows above: every row but
// the last is full, so the previous row starts s.bytes before the current.
void undo_png(const row_shape& s, bytes data, std::vector<std::uint8_t>& out) {
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::uint8_t tag = data[pos++];
        const std::size_t n = std::min(s.bytes, data.size() - pos);
        const std::size_t start = out.size();
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        std::uint8_t* cur = out.data() + start;
        png_row(tag, cur, start ? cur - s.bytes : nullptr, n, s.bpp);
    }
}

// Undoes TIFF differencing on the n bytes of one row (n may fall short).
//
// Format notes:
// - Each component is the difference from the same component of the pixel
//   to its left, modulo 2^bpc; the first pixel of every row is plain, so
//   rows never depend on each other.
// - 16-bit samples are big-endian, and the carry from the low byte goes
//   into the high one.  A short row that ends after a sample's high byte
//   adds the high bytes alone, as if the missing low byte were zero.
// - Below 8 bits samples are packed from the most significant bit down and
//   never straddle a byte; the bits after a row's last sample are padding,
//   not samples, and stay as they are.
void tiff_row(const row_shape& s, std::uint8_t* cur, std::size_t n) {
    const std::size_t colors = s.colors;
    if (s.bpc == 8) {
        for (std::size_t i = colors; i < n; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - colors]);
        return;
    }
    if (s.bpc == 16) {
        for (std::size_t i = 2 * colors; i < n; i += 2) {
            const std::size_t left = i - 2 * colors;
            if (i + 1 == n) {
                cur[i] = static_cast<std::uint8_t>(cur[i] + cur[left]);
                break;
            }
            const unsigned v = ((unsigned{cur[i]} << 8 | cur[i + 1]) + (unsigned{cur[left]} << 8 | cur[left + 1]));
            cur[i] = static_cast<std::uint8_t>(v >> 8);
            cur[i + 1] = static_cast<std::uint8_t>(v);
        }
        return;
    }
    const auto bpc = static_cast<std::size_t>(s.bpc);
    const unsigned mask = (1u << bpc) - 1;
    const std::size_t present = std::min(s.samples, n * 8 / bpc);
    auto shift_of = [bpc](std::size_t k) { return static_cast<unsigned>(8 - bpc - (k * bpc) % 8); };
    for (std::size_t k = colors; k < present; ++k) {
        const std::size_t l = k - colors;
        const unsigned left = (cur[l * bpc / 8] >> shift_of(l)) & mask;
        std::uint8_t& byte = cur[k * bpc / 8];
        const unsigned shift = shift_of(k);
        const unsigned v = (((byte >> shift) & mask) + left) & mask;
        byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (v << shift));
    }
}

}  // namespace

bool undo_predictor(const predictor_params& p, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    const bool png = p.predictor >= 10 && p.predictor <= 15;
    row_shape s{};
    if (p.predictor != 1 && (!(png || p.predictor == 2) || !shape_of(p, s))) {
        out.clear();
        return false;
    }
    // Built apart from out so that data may be a view of out.
    std::vector<std::uint8_t> result;
    try {
        result.reserve(data.size());
    } catch (...) {  // std::bad_alloc, or std::length_error past max_size
        out.clear();
        return false;
    }
    if (png) {
        undo_png(s, data, result);
    } else {
        result.assign(data.begin(), data.end());
        if (p.predictor == 2)
            for (std::size_t at = 0; at < result.size(); at += s.bytes)
                tiff_row(s, result.data() + at, std::min(s.bytes, result.size() - at));
    }
    out = std::move(result);
    return true;
}

}  // namespace tessary
