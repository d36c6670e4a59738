// tessary_visual when operator new fails anywhere: every call ends in a
// complete file or a message with no file, and no exception escapes.
#include <gtest/gtest.h>

#include "interface/state.h"
#include "new_failure.h"
#include "tessary.h"
#include "visual_support.h"

// Each round arms new_failure with a larger n, so the failure moves through the call until a round
// ends with no failure at all; that round must succeed and ends the loop.
TEST(VisualNewFailure, EveryFailureEndsInAFileOrAMessage) {
    test::temp_dir t;
    const std::string hello = "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET";
    const std::string a = t.write("a.pdf", test::simple_pdf({hello, hello})).string();
    const std::string b = t.write("b.pdf", test::simple_pdf({"BT /F1 24 Tf 72 700 Td (Hello there) Tj ET"})).string();
    const test::fs::path out = t.write("out.pdf", "the old report");
    int messages = 0;
    for (long n = 0; n < 20000; ++n) {
        int ok;
        {
            // The inner braces end fail before the checks, because those build strings and read
            // files, which allocates too.
            test::new_failure fail(n);
            ok = tessary_visual(a.c_str(), b.c_str(), out.c_str());
            if (test::g_new_fail_countdown >= 0) {  // nothing failed: every step was tried
                ASSERT_EQ(ok, 1) << tessary_last_error();
                break;
            }
        }
        EXPECT_EQ(tessary::g_inline_kids, 0);
        const std::string file = test::read_file(out);
        // Either outcome is accepted after a failure, but a success must come with a well-formed
        // file and a failure with the old bytes untouched.
        if (ok) {
            EXPECT_EQ(test::xref_problems(file), "") << "after failure " << n;
            EXPECT_EQ(test::qpdf_problems(out), "") << "after failure " << n;
        } else {
            ++messages;
            EXPECT_NE(std::string(tessary_last_error()), "") << "after failure " << n;
            EXPECT_EQ(file, "the old report") << "after failure " << n;
        }
        std::size_t entries = 0;
        for (const auto& e : test::fs::directory_iterator(t.path())) (void)e, ++entries;
        // The three entries are a.pdf, b.pdf and out.pdf.
        EXPECT_EQ(entries, 3u) << "a temporary file was left behind after failure " << n;
        // The old report is put back so the next round starts from the same state.
        test::fs::remove(out);
        t.write("out.pdf", "the old report");
    }
    EXPECT_GT(messages, 0);
}
