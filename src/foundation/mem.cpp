#include "foundation/mem.h"

namespace tessary {

thread_local long g_alloc_fail_countdown = -1;
thread_local std::uint64_t g_alloc_bytes = 0;

namespace {
// True when this allocation is the one a test asked to fail.
bool should_fail() {
    if (g_alloc_fail_countdown < 0) return false;
    if (g_alloc_fail_countdown == 0) {
        g_alloc_fail_countdown = -1;
        return true;
    }
    --g_alloc_fail_countdown;
    return false;
}
}  // namespace

void* mem_alloc(std::size_t n) {
    if (should_fail()) return nullptr;
    g_alloc_bytes += n;
    return std::malloc(n == 0 ? 1 : n);
}

void* mem_calloc(std::size_t n) {
    if (should_fail()) return nullptr;
    g_alloc_bytes += n;
    return std::calloc(n == 0 ? 1 : n, 1);
}

void* mem_realloc(void* p, std::size_t n) {
    if (should_fail()) return nullptr;
    g_alloc_bytes += n;
    return std::realloc(p, n == 0 ? 1 : n);
}

void mem_free(void* p) { std::free(p); }

}  // namespace tessary
