// The filter chain that turns a stream's data into its decoded bytes, and
// the two text encodings (ASCIIHex, ASCII85) decoded here.
//
// The chain is forgiving: a filter it does not know is passed over and its
// bytes go on unchanged, a stream without /Filter is delivered as it is, and
// /DecodeParms is never read, so predictor bytes stay in the output.
#include "decode/decode.h"

#include <array>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "decode/inflate.h"
#include "decode/lzw.h"
#include "decode/predict.h"
#include "foundation/scan.h"
#include "foundation/mem.h"

namespace tessary {
namespace {

constexpr std::size_t filter_text_max = 223;    // names plus one space each

using bytes = std::span<const std::uint8_t>;

// One decoded block: storage, bytes held, bytes allocated.
struct block {
    bytes_ptr data;
    std::uint64_t len = 0;
    std::uint64_t cap = 0;
};

// Gives b an area of cap bytes; false when it cannot be allocated.
bool block_make(block& b, std::uint64_t cap) {
    if (cap > SIZE_MAX) return false;
    b.data = bytes_alloc(static_cast<std::size_t>(cap));
    b.len = 0;
    b.cap = b.data ? cap : 0;
    return b.data != nullptr;
}

// Appends k bytes, doubling the area until they fit; false when it cannot grow.
bool block_put(block& b, const std::uint8_t* p, std::uint64_t k) {
    if (b.cap - b.len < k) {
        std::uint64_t cap = b.cap;
        while (cap - b.len < k) {
            if (cap > SIZE_MAX / 2) return false;
            cap *= 2;
        }
        void* grown = mem_realloc(b.data.get(), static_cast<std::size_t>(cap));
        if (!grown) return false;
        (void)b.data.release();
        b.data.reset(static_cast<std::uint8_t*>(grown));
        b.cap = cap;
    }
    std::memcpy(b.data.get() + b.len, p, static_cast<std::size_t>(k));
    b.len += k;
    return true;
}

constexpr std::uint64_t max_area = 1073741824;       // the decoders' 1 GiB bound
constexpr std::uint64_t max_retried_area = 0xFFFFFFF;  // no retry after a larger area

// The area a stream may decode into: its first area, and when the decoder
// stops because that is full, four times the room, again while the area
// was at most 268435455 bytes and the next stays within 1 GiB.  Decoding
// into those areas one after another ends as decoding into the last would:
// output that fits an earlier one fits it too, and damaged data fails at
// the same place in any of them.  So the stream is decoded once, into a
// block that grows as output arrives up to that last area.
std::uint64_t growing_area(std::uint64_t first) {
    std::uint64_t area = first;
    while (area <= max_retried_area && area * 4 <= max_area) area *= 4;
    return area;
}

template <class Decoder>
bool decode_growing(std::uint64_t limit, block& out, Decoder&& decoder) {
    out = block{};
    const std::int32_t rc = decoder(limit, out.data, &out.len);
    if (rc != 0) return false;
    out.cap = out.len;
    return true;
}

// FlateDecode: the first area is (n + 64) * 16 bytes; one above the
// decoder's 1 GiB bound fails the stream.
bool flate(bytes in, block& out) {
    const std::uint64_t first = (in.size() + 64) * 16;
    if (first > max_area) return false;
    return decode_growing(growing_area(first), out, [&](std::uint64_t limit, bytes_ptr& b, std::uint64_t* len) {
        return inflate_decompress_growing(in.data(), in.size(), limit, b, len);
    });
}

// LZWDecode: the first area is n * 8 + 1024 bytes, with no bound of its
// own; the larger ones stay within 1 GiB.
bool lzw(bytes in, block& out) {
    return decode_growing(growing_area(in.size() * 8 + 1024), out,
                          [&](std::uint64_t limit, bytes_ptr& b, std::uint64_t* len) {
                              return lzw_decompress_growing(in.data(), in.size(), limit, b, len);
                          });
}

// ASCIIHexDecode: false only when memory runs out.
//
// Format notes:
// - ">" ends the data; everything that is not a hexadecimal digit is
//   ignored, not only white space.
// - An odd final digit is the high half of one more byte.
bool ascii_hex(bytes in, block& out) {
    if (!block_make(out, in.size() / 2 + 2)) return false;
    int high = -1;
    for (std::uint8_t c : in) {
        if (c == '>') break;
        const int v = hex_digit(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
            continue;
        }
        const std::uint8_t byte = static_cast<std::uint8_t>(high << 4 | v);
        if (!block_put(out, &byte, 1)) return false;
        high = -1;
    }
    const std::uint8_t last = static_cast<std::uint8_t>(high << 4);
    return high < 0 || block_put(out, &last, 1);
}

// ASCII85Decode: false only when memory runs out.
//
// Format notes:
// - There is no opening "<~"; "~" ends the data.
// - "z" stands for four zero bytes only between groups; inside a group it
//   is ignored like every other byte outside "!".."u".
// - A group's value wraps modulo 2^32 when its digits exceed it.
// - A final group of k digits (2..4) is padded with "u" digits and gives
//   k - 1 bytes; a lone final digit gives nothing.
bool ascii85(bytes in, block& out) {
    if (!block_make(out, in.size() * 5 / 4 + 16)) return false;
    std::uint32_t value = 0;
    int digits = 0;
    auto put_group = [&](int count) {
        const std::array<std::uint8_t, 4> b = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        return block_put(out, b.data(), static_cast<std::uint64_t>(count));
    };
    for (std::uint8_t c : in) {
        if (c == '~') break;
        if (c == 'z' && digits == 0) {
            if (!put_group(4)) return false;  // value is 0 between groups
        } else if (c >= '!' && c <= 'u') {
            value = value * 85u + static_cast<std::uint32_t>(c - '!');
            if (++digits == 5) {
                if (!put_group(4)) return false;
                value = 0;
                digits = 0;
            }
        }
    }
    if (digits < 2) return true;
    for (int i = digits; i < 5; ++i) value = value * 85u + 84u;
    return put_group(digits - 1);
}

// RunLengthDecode: a length byte n below 128 copies the next n + 1 bytes,
// above 128 repeats the next byte 257 - n times, 128 ends the data.  False
// only when memory runs out.
bool run_length(bytes in, block& out) {
    if (!block_make(out, in.size() + 64)) return false;
    for (std::size_t i = 0; i < in.size();) {
        const std::uint8_t n = in[i++];
        if (n == 128) break;
        if (n < 128) {
            const std::size_t k = std::min<std::size_t>(n + 1u, in.size() - i);
            if (!block_put(out, in.data() + i, k)) return false;
            i += k;
        } else if (i < in.size()) {
            std::array<std::uint8_t, 128> run;
            run.fill(in[i++]);
            if (!block_put(out, run.data(), 257u - n)) return false;
        }
    }
    return true;
}

// The filters the chain knows, by exact name.
struct filter {
    std::string_view name;
    bool (*run)(bytes in, block& out);
};
constexpr std::array<filter, 4> filters = {{
    {"FlateDecode", flate},
    {"LZWDecode", lzw},
    {"ASCIIHexDecode", ascii_hex},
    {"ASCII85Decode", ascii85},
}};

// Name bytes of a filter name: letters, digits, "+", "-" and "_".
bool is_name_byte(unsigned char c) { return is_alnum(c) || c == '+' || c == '-' || c == '_'; }

// The end of the name whose bytes start at pos (its first non-name byte).
std::int64_t name_end(std::string_view s, std::int64_t pos) {
    while (pos < slen(s) && is_name_byte(at(s, pos))) ++pos;
    return pos;
}

// The filter names of the stream dictionary `dict`, in the order written.
// They are held as one text of names each followed by a space, at most 223
// characters; a name that would make it longer is left out.
//
// Format notes:
// - /Filter holds one name or an array of names; /Filter/FlateDecode needs
//   no space.  Anything else (a reference, a number) means no filters.
std::vector<std::string_view> filter_list(std::string_view dict) {
    std::vector<std::string_view> names;
    std::size_t text_len = 0;
    auto add = [&](std::int64_t from, std::int64_t to) {
        const std::size_t len = static_cast<std::size_t>(to - from);
        if (text_len + len + 1 > filter_text_max) return;
        names.push_back(dict.substr(static_cast<std::size_t>(from), len));
        text_len += len + 1;
    };
    const std::int64_t key = find_name(dict, 0, slen(dict), "Filter");
    if (key < 0) return names;
    std::int64_t p = skip_ws(dict, key + 7);
    if (p >= slen(dict)) return names;
    if (dict[static_cast<std::size_t>(p)] == '/') {
        add(p + 1, name_end(dict, p + 1));
    } else if (dict[static_cast<std::size_t>(p)] == '[') {
        p = skip_ws(dict, p + 1);
        while (p < slen(dict) && dict[static_cast<std::size_t>(p)] != ']') {
            if (dict[static_cast<std::size_t>(p)] != '/') {
                ++p;
                continue;
            }
            const std::int64_t end = name_end(dict, p + 1);
            add(p + 1, end);
            p = end;
        }
    }
    return names;
}

}  // namespace

// Starts out afresh and runs data through the filters the dictionary
// names; 0 when a Flate or LZW stage fails or memory runs out.
std::int32_t decode_filters(std::string_view dict, std::span<const std::uint8_t> raw, buf& out) {
    buf_restart(out);
    std::vector<std::string_view> names;
    try {
        names = filter_list(dict);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // The working data: the raw stream bytes until a known filter replaces
    // them with its decoded block.
    bytes data = raw;
    block work;
    for (std::string_view name : names) {
        for (const filter& f : filters) {
            if (f.name != name) continue;
            block next;
            if (!f.run(data, next)) return 0;
            work = std::move(next);
            data = bytes(work.data.get(), static_cast<std::size_t>(work.len));
            break;
        }
    }
    if (!data.empty()) buf_bytes(out, data.data(), data.size());
    return 1;
}

namespace {

// The decoders of the full reading, by full name and by the abbreviation
// inline images use.
struct named_filter {
    std::string_view name, abbreviation;
    bool (*run)(bytes in, block& out);
    bool predicts;  // takes /Predictor
};
constexpr std::array<named_filter, 5> named_filters = {{
    {"FlateDecode", "Fl", flate, true},
    {"LZWDecode", "LZW", lzw, true},
    {"ASCIIHexDecode", "AHx", ascii_hex, false},
    {"ASCII85Decode", "A85", ascii85, false},
    {"RunLengthDecode", "RL", run_length, false},
}};

}  // namespace

std::int32_t decode_steps(std::span<const filter_step> steps, std::span<const std::uint8_t> raw, buf& out) {
    buf_restart(out);
    bytes data = raw;
    block work;
    std::vector<std::uint8_t> undone;
    for (const filter_step& step : steps) {
        const named_filter* f = nullptr;
        for (const named_filter& n : named_filters)
            if (step.name == n.name || step.name == n.abbreviation) f = &n;
        if (!f) continue;  // a filter of images (DCT, JPX, CCITT, JBIG2) passes its data on
        block next;
        if (f->run == lzw && step.early_change == 0) {
            // LZW whose widths grow one code later.
            if (!decode_growing(growing_area(data.size() * 8 + 1024), next,
                                [&](std::uint64_t limit, bytes_ptr& b, std::uint64_t* len) {
                                    return lzw_decompress_growing(data.data(), data.size(), limit, b, len, 0);
                                }))
                return 0;
        } else if (!f->run(data, next)) {
            return 0;
        }
        work = std::move(next);
        data = bytes(work.data.get(), static_cast<std::size_t>(work.len));
        if (f->predicts && step.predict.predictor > 1) {
            try {
                if (!undo_predictor(step.predict, data, undone)) return 0;
            } catch (const std::bad_alloc&) {
                return 0;
            }
            data = bytes(undone.data(), undone.size());
        }
    }
    if (!data.empty()) buf_bytes(out, data.data(), data.size());
    return 1;
}

}  // namespace tessary
