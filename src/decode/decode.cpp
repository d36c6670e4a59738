// The filter chain that turns a stream's data into its decoded bytes, the
// two text encodings (ASCIIHex, ASCII85) decoded here, and the assembly of
// a page's content from its content streams.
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
#include "document/scan.h"
#include "interface/mem.h"

namespace tessary {
namespace {

constexpr std::int64_t max_stream = 268435456;  // 256 MiB of stream data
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

// FlateDecode into a fixed area of (n + 64) * 16 bytes.  An area above the
// decoder's 1 GiB bound is refused there, so it is not even allocated.
bool flate(bytes in, block& out) {
    const std::uint64_t cap = (in.size() + 64) * 16;
    if (cap > 1073741824 || !block_make(out, cap)) return false;
    return inflate_decompress(in.data(), in.size(), out.data.get(), cap, &out.len) == 0;
}

// LZWDecode into a fixed area of n * 8 + 1024 bytes.
bool lzw(bytes in, block& out) {
    const std::uint64_t cap = in.size() * 8 + 1024;
    if (!block_make(out, cap)) return false;
    return lzw_decompress(in.data(), in.size(), out.data.get(), cap, &out.len) == 0;
}

// The value of a hexadecimal digit, or -1 for any other byte.
int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
        const int v = hex_value(c);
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

// Fails (0) before touching out when e is no stream or its data is empty,
// larger than 256 MiB, or outside the file; after that, when a Flate or LZW
// stream does not decode in its fixed area or memory runs out.
std::int32_t decode_stream(std::string_view file, const obj_entry& e, buf& out) {
    const std::int64_t n = e.data_end - e.data_start;
    if (!e.is_stream || n < 1 || n > max_stream || e.data_start < 0 || e.data_end > slen(file)) return 0;
    buf_restart(out);

    std::vector<std::string_view> names;
    if (e.body_pos >= 0 && e.body_pos < slen(file)) {
        const std::int64_t dict_end = e.stream_pos > 0 && e.stream_pos < slen(file) ? e.stream_pos : slen(file);
        if (dict_end > e.body_pos) {
            try {
                names = filter_list(file.substr(static_cast<std::size_t>(e.body_pos),
                                                static_cast<std::size_t>(dict_end - e.body_pos)));
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
    }

    // The working data: the raw stream bytes until a known filter replaces
    // them with its decoded block.
    bytes data(reinterpret_cast<const std::uint8_t*>(file.data()) + e.data_start, static_cast<std::size_t>(n));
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

// 1 when at least one of the page's content streams was decoded.  out is
// started afresh in every case and holds the decoded streams joined with
// one space; a missing or undecodable stream adds nothing, not the space.
std::int32_t get_page_content(std::string_view file, const objvec& objects, const page& p, buf& out) {
    buf_restart(out);
    std::int32_t decoded = 0;
    for (std::int64_t ref : p.content_refs) {
        const obj_entry* e = objvec_find(objects, ref);
        if (!e) continue;
        buf part;
        if (!decode_stream(file, *e, part)) continue;
        if (decoded) buf_bytes(out, " ", 1);
        buf_bytes(out, part.data, part.len);
        decoded = 1;
    }
    return decoded;
}

}  // namespace tessary
