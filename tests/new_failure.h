// A failure seam for operator new, for the paths that drop a record or
// end a call with "out of memory" on std::bad_alloc.  Include it in one
// source file of a test program only: it replaces the global operator new.
#pragma once

#include <cstdlib>
#include <new>

namespace test {
// operator new fails once when this reaches 0; negative: never.
inline long g_new_fail_countdown = -1;

// Makes the operator new call after `successes` more fail; restores on exit.
struct new_failure {
    explicit new_failure(long successes) { g_new_fail_countdown = successes; }
    ~new_failure() { g_new_fail_countdown = -1; }
    new_failure(const new_failure&) = delete;
    new_failure& operator=(const new_failure&) = delete;
};
}  // namespace test

void* operator new(std::size_t n) {
    if (test::g_new_fail_countdown >= 0 && test::g_new_fail_countdown-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// The no-throw forms too (std::stable_sort asks for its buffer with
// them), so every block is released by the same pair of functions.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return ::operator new(n, std::nothrow); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
