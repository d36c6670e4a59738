// The allocation seam (mem.h): every block the library must survive losing
// is taken here, where a test's countdown can refuse one and the bytes asked
// for are counted; grow_block, the doubling growth of the decoders' blocks,
// is built on it.
#include "foundation/mem.h"

namespace tessary {

thread_local long g_alloc_fail_countdown = -1;
thread_local std::uint64_t g_alloc_bytes = 0;

namespace {
// True when this allocation is the one a test asked to fail.
bool should_fail() {
    // With a countdown of 2, two allocations pass, the third fails, and -1 lets later ones
    // succeed.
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

int grow_block(bytes_ptr& block, std::uint64_t& cap, std::uint64_t used, std::uint64_t need, std::uint64_t limit) {
    if (cap - used >= need) return 1;
    if (used > limit || limit - used < need) return 0;
    // With cap 256, used 250, need 300 and limit 600, doubling gives 512, still too small, then
    // stops at 600.
    std::uint64_t grown_cap = cap < 256 ? 256 : cap;
    while (grown_cap - used < need) grown_cap = grown_cap > limit / 2 ? limit : grown_cap * 2;
    if (grown_cap > limit) grown_cap = limit;
    void* grown = grown_cap > SIZE_MAX ? nullptr : mem_realloc(block.get(), static_cast<std::size_t>(grown_cap));
    if (!grown) return -1;
    (void)block.release();
    // realloc has already disposed of the old block, hence the release before this reset.
    block.reset(static_cast<std::uint8_t*>(grown));
    cap = grown_cap;
    return 1;
}

}  // namespace tessary
