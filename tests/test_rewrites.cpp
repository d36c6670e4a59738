// Structure-only rewrites read the same in the full reading: every fixture
// against qpdf's rewrite of it with object streams, and against its QDF
// form (uncompressed, one object a stream, no object streams).  qpdf
// keeps an encrypted file's encryption in the first and drops it in the
// second.  Only the
// spelling of the file changes, never what a page shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "support.h"
#include "tessary.h"

TEST(Rewrites, StructureOnlyRewritesAreIdentical) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    std::vector<std::string> files;
    for (const char* dir : {"tests/fixtures/real", "tests/fixtures/producers", "tests/fixtures/updates", "tests/fixtures/crypt",
                            "fuzz/seeds", "examples"}) {
        for (const auto& e : std::filesystem::directory_iterator(test::source_dir() / dir))
            if (e.path().extension() == ".pdf") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 30u);
    test::temp_dir dir;
    const std::string out = (dir.path() / "rewritten.pdf").string();
    int compared = 0;
    for (const std::string& f : files) {
        // No password opens the one; qpdf decrypts the other's clear stream
        // (its own /Crypt filter is /Identity) as if it were encrypted.
        if (f.ends_with("user-password.pdf") || f.ends_with("rc4-filter.pdf")) continue;
        for (const char* how : {"--object-streams=generate", "--qdf --normalize-content=n --object-streams=disable"}) {
            std::filesystem::remove(out);
            const auto r = test::run("qpdf " + std::string(how) + " " + test::shell_quote(f) + " " + test::shell_quote(out) +
                                     " 2>&1");
            ASSERT_TRUE(r.status == 0 || r.status == 3) << f << " " << how << ": " << r.out;  // 3: warnings
            const char* report = tessary_compare_with(f.c_str(), out.c_str(), nullptr);
            ASSERT_NE(report, nullptr) << f << " " << how << ": " << tessary_last_error();
            EXPECT_NE(std::string(report).find("\"identical\":true"), std::string::npos) << f << " " << how << ": " << report;
            ++compared;
        }
    }
    EXPECT_GT(compared, 60);
}
