// buf: the growable byte buffer every text-producing step appends to.
//
// Storage starts at 4096 bytes on the first append and grows by doubling,
// with one resize however many doublings are needed.  The bytes are always
// followed by a NUL, so `data` reads as text.  A failed first allocation
// drops the append; a failed resize empties the buffer (the earlier bytes
// are lost), which callers see as shortened text, never as an error.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessary {

struct buf {
    char* data = nullptr;    // null until the first append allocates
    std::uint64_t len = 0;   // bytes held
    std::uint64_t cap = 0;   // bytes allocated

    buf() = default;
    buf(const buf&) = delete;
    buf& operator=(const buf&) = delete;
    buf(buf&& o) noexcept : data(o.data), len(o.len), cap(o.cap) {
        o.data = nullptr;
        o.len = o.cap = 0;
    }
    buf& operator=(buf&& o) noexcept;
    ~buf();

    [[nodiscard]] std::string_view view() const noexcept {
        return data ? std::string_view(data, len) : std::string_view();
    }
};

// Appends n bytes (NULs included); nothing at all happens for n == 0.
void buf_bytes(buf& b, const void* src, std::uint64_t n);
inline void buf_bytes(buf& b, std::string_view s) { buf_bytes(b, s.data(), s.size()); }

// Appends v in decimal ("%ld").
void buf_int(buf& b, std::int64_t v);

// Releases the storage: data null, len and cap 0.
void buf_release(buf& b);

// Starts the buffer afresh: releases what it holds, then allocates 4096
// bytes with a NUL first (len 0, cap 4096).  When that allocation fails the
// buffer keeps cap 4096 without storage and the next append tries again.
void buf_restart(buf& b);

}  // namespace tessary
