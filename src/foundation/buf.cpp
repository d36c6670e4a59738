// The growable byte buffer (buf.h): moves, release and restart, and the two
// appends every report and output file is written with: bytes and decimal
// integers.
#include "foundation/buf.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/mem.h"

namespace tessary {

buf& buf::operator=(buf&& o) noexcept {
    if (this != &o) {
        mem_free(data);
        data = o.data;
        len = o.len;
        cap = o.cap;
        o.data = nullptr;
        o.len = o.cap = 0;
    }
    return *this;
}

buf::~buf() { mem_free(data); }

void buf_release(buf& b) {
    mem_free(b.data);
    b.data = nullptr;
    b.len = 0;
    b.cap = 0;
}

void buf_restart(buf& b) {
    buf_release(b);
    b.cap = 4096;
    b.data = static_cast<char*>(mem_alloc(4096));
    if (b.data) b.data[0] = '\0';
}

void buf_bytes(buf& b, const void* src, std::uint64_t n) {
    if (n == 0) return;
    if (!b.data) {
        b.cap = 4096;
        b.len = 0;
        b.data = static_cast<char*>(mem_alloc(4096));
        if (!b.data) return;
        b.data[0] = '\0';
    }
    // The need is computed so that it cannot wrap: an append that could not
    // be held in any address space empties the buffer like a failed resize.
    if (n > UINT64_MAX - b.len - 1) {
        buf_release(b);
        return;
    }
    const std::uint64_t need = b.len + n + 1;
    // The NUL counts: with cap 4096 and len 4090, 5 more bytes need exactly 4096 and fit, while 10
    // need 4101 and double cap to 8192.
    if (need > b.cap) {
        std::uint64_t cap = b.cap;
        while (cap < need) {
            if (cap > UINT64_MAX / 2) {
                buf_release(b);
                return;
            }
            cap *= 2;
        }
        void* grown = cap > SIZE_MAX ? nullptr : mem_realloc(b.data, static_cast<std::size_t>(cap));
        if (!grown) {
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            buf_release(b);
            return;
        }
        b.data = static_cast<char*>(grown);
        b.cap = cap;
    }
    std::memcpy(b.data + b.len, src, static_cast<std::size_t>(n));
    b.len += n;
    b.data[b.len] = '\0';
}

void buf_int(buf& b, std::int64_t v) {
    char text[32];
    int k = std::snprintf(text, sizeof text, "%" PRId64, v);
    if (k > 0) buf_bytes(b, text, static_cast<std::uint64_t>(k));
}

}  // namespace tessary
