// Memory blocks with a failure seam.
//
// Every allocation whose failure the library must survive (a dropped
// element, "out of memory", a shortened text) goes through these three
// functions, so a test can make the N-th allocation from now fail and
// watch the library keep what it already has.  Blocks are plain malloc
// blocks; bytes_ptr owns one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tessary {

// The number of allocations that still succeed before one fails; negative
// means never fail.  Only tests set it; it is per thread.
extern thread_local long g_alloc_fail_countdown;

// The bytes asked for through the seam on this thread so far (a resize
// counts its new size); tests read it to see what a step costs.
extern thread_local std::uint64_t g_alloc_bytes;

[[nodiscard]] void* mem_alloc(std::size_t n);
[[nodiscard]] void* mem_calloc(std::size_t n);
[[nodiscard]] void* mem_realloc(void* p, std::size_t n);
void mem_free(void* p);

struct mem_deleter {
    void operator()(void* p) const noexcept { mem_free(p); }
};

// An owned block of bytes (the file buffer, an arena block, a decoder area).
using bytes_ptr = std::unique_ptr<std::uint8_t[], mem_deleter>;

[[nodiscard]] inline bytes_ptr bytes_alloc(std::size_t n) {
    return bytes_ptr(static_cast<std::uint8_t*>(mem_alloc(n)));
}
[[nodiscard]] inline bytes_ptr bytes_calloc(std::size_t n) {
    return bytes_ptr(static_cast<std::uint8_t*>(mem_calloc(n)));
}

// Makes room for one more element of a growable array that starts at
// `first` elements and doubles whenever it is full.  False when the room
// cannot be had: the caller drops the element and keeps what it has.
template <class T>
[[nodiscard]] bool reserve_doubling(std::vector<T>& v, std::size_t first) noexcept {
    if (v.size() < v.capacity()) return true;
    try {
        v.reserve(v.empty() ? first : v.size() * 2);
        return true;
    } catch (...) {  // std::bad_alloc, or std::length_error past max_size
        return false;
    }
}

// The output block of a decoder that grows as output arrives: it holds cap
// bytes of which `used` are written, and may reach `limit`.  Makes room for
// need more bytes, doubling (from 256 bytes at least) up to limit.  Returns
// 1 when there is room, 0 when it would pass the limit, -1 when memory runs
// out; block and cap follow a resize.
[[nodiscard]] int grow_block(bytes_ptr& block, std::uint64_t& cap, std::uint64_t used, std::uint64_t need,
                             std::uint64_t limit);

// Makes the allocation after `successes` more succeed fail, once; used by
// tests through this guard, which restores the seam on scope exit.
class alloc_failure {
public:
    explicit alloc_failure(long successes) { g_alloc_fail_countdown = successes; }
    ~alloc_failure() { g_alloc_fail_countdown = -1; }
    alloc_failure(const alloc_failure&) = delete;
    alloc_failure& operator=(const alloc_failure&) = delete;
};

}  // namespace tessary
