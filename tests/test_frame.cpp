// The error text, the result buffer and the byte buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/buf.h"
#include "foundation/mem.h"
#include "interface/state.h"
#include "tessary.h"

using namespace tessary;

// Checks the process-wide error text and result buffer first, then a growable byte buffer that
// keeps its contents NUL-terminated while tracking length and capacity. The ErrorText tests share
// global state, so they finish with tessary_init or tessary_cleanup, which leaves the text empty
// for whichever test runs next. The buffer tests use local buf objects, and alloc_failure makes
// allocation fail within a scope to show what state a failed append leaves behind.
TEST(ErrorText, EmptyBeforeAnyCallAndStableAddress) {
    const char* e = tessary_last_error();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    set_error("cannot open file: %s", "x.pdf");
    EXPECT_EQ(tessary_last_error(), e);
    EXPECT_STREQ(e, "cannot open file: x.pdf");
    EXPECT_EQ(tessary_init(), 1);
    EXPECT_STREQ(e, "");
}

TEST(ErrorText, CleanupTwiceIsHarmlessAndEmptiesTheText) {
    set_error("boom");
    tessary_cleanup();
    tessary_cleanup();
    EXPECT_STREQ(tessary_last_error(), "");
    EXPECT_EQ(g_json_buf.data, nullptr);
    EXPECT_EQ(g_json_buf.len, 0u);
    EXPECT_EQ(g_json_buf.cap, 0u);
}

// The prefix takes 18 bytes, so 2,018 are asked for and 1,005 of the 2,000 p's survive: the cut
// takes the tail and keeps the start.
TEST(ErrorText, LongMessageIsCutAt1023Bytes) {
    std::string path(2000, 'p');
    set_error("cannot open file: %s", path.c_str());
    EXPECT_EQ(std::strlen(tessary_last_error()), 1023u);
    EXPECT_EQ(std::string(tessary_last_error()).substr(0, 18), "cannot open file: ");
    tessary_init();
}

TEST(ErrorText, InitLeavesResultBufferAndFlagAlone) {
    buf_bytes(g_json_buf, "{}");
    g_inline_kids = 1;
    tessary_init();
    EXPECT_STREQ(g_json_buf.data, "{}");
    EXPECT_EQ(g_inline_kids, 1);
    g_inline_kids = 0;
    tessary_cleanup();
}

// Capacity after appending `first` then `second` bytes to a fresh buffer.
struct growth_case {
    const char* what;
    std::uint64_t first, second, cap;
};

class BufGrowth : public ::testing::TestWithParam<growth_case> {};

TEST_P(BufGrowth, CapacityDoublesFrom4096) {
    const auto& c = GetParam();
    buf b;
    std::string a(c.first, 'a'), z(c.second, 'z');
    buf_bytes(b, a);
    buf_bytes(b, z);
    EXPECT_EQ(b.cap, c.cap) << c.what;
    EXPECT_EQ(b.len, c.first + c.second);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.data[b.len], '\0');
    EXPECT_EQ(std::string(b.data, b.len), a + z);
}

// Capacity starts at 4096 and doubles until the length plus one NUL fits: 4095 + 1 is exactly
// 4096, 4096 + 1 needs 8192, and 10 + 100,000 + 1 = 100,011 goes past 65,536 to 131,072.
INSTANTIATE_TEST_SUITE_P(Cases, BufGrowth,
                         ::testing::Values(growth_case{"4095 bytes and the NUL fit", 4095, 0, 4096},
                                           growth_case{"4096 bytes need room for the NUL", 4096, 0, 8192},
                                           growth_case{"one jump of many doublings", 10, 100000, 131072},
                                           growth_case{"exactly full twice over", 8191, 0, 8192}));

TEST(Buf, ZeroBytesAllocateNothing) {
    buf b;
    buf_bytes(b, "", 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.cap, 0u);
}

TEST(Buf, KeepsNulBytes) {
    buf b;
    // The explicit length 3 carries the inner NUL along; comparing 4 bytes also covers the
    // terminator added after them.
    buf_bytes(b, "a\0b", 3);
    EXPECT_EQ(b.len, 3u);
    EXPECT_EQ(std::memcmp(b.data, "a\0b\0", 4), 0);
}

TEST(Buf, IntegersInDecimal) {
    struct {
        std::int64_t v;
        const char* text;
    } cases[] = {{0, "0"}, {-42, "-42"}, {1234567, "1234567"}, {INT64_MIN, "-9223372036854775808"},
                 {INT64_MAX, "9223372036854775807"}};
    for (const auto& c : cases) {
        buf b;
        buf_int(b, c.v);
        EXPECT_STREQ(b.data, c.text);
    }
}

TEST(Buf, FailedFirstAllocationDropsTheAppend) {
    buf b;
    {
        alloc_failure fail(0);
        buf_bytes(b, "abc");
    }
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    // The capacity is already set though no memory is held, so a non-zero cap does not mean there
    // is data to read.
    EXPECT_EQ(b.cap, 4096u);
    buf_bytes(b, "abc");  // a later append starts again
    EXPECT_STREQ(b.data, "abc");
}

TEST(Buf, FailedResizeEmptiesTheBuffer) {
    buf b;
    buf_bytes(b, "abc");
    std::string big(5000, 'x');
    {
        alloc_failure fail(0);
        buf_bytes(b, big);
    }
    // A failed resize loses the old "abc" as well and, unlike a failed first allocation, resets
    // cap to 0.
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.cap, 0u);
    buf_bytes(b, "d");
    EXPECT_STREQ(b.data, "d");
    EXPECT_EQ(b.cap, 4096u);
}
