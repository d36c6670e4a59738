// Rewrites that change no drawing read the same in the full reading: every
// fixture against qpdf's rewrite of it with object streams, against its QDF
// form (uncompressed, one object a stream, no object streams), against that
// form with its content normalised, and against mutool's clean (its
// content streams rewritten, and garbage-collected and compressed).  qpdf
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
    const bool have_mutool = test::have_tool("mutool");
    test::temp_dir dir;
    const std::string out = (dir.path() / "rewritten.pdf").string();
    int compared = 0;
    for (const std::string& f : files) {
        // No password opens the one; qpdf decrypts the other's clear stream
        // (its own /Crypt filter is /Identity) as if it were encrypted.
        if (f.ends_with("user-password.pdf") || f.ends_with("rc4-filter.pdf")) continue;
        for (const char* how : {"qpdf --object-streams=generate", "qpdf --qdf --normalize-content=n --object-streams=disable",
                                "qpdf --qdf --normalize-content=y --object-streams=disable", "mutool clean -s",
                                "mutool clean -gggg -s -z"}) {
            const bool mutool = std::string_view(how).starts_with("mutool");
            if (mutool && !have_mutool) continue;
            const bool collects = std::string_view(how).find("-gggg") != std::string_view::npos;
            // mutool's garbage collection of an encrypted file keeps its data
            // encrypted and drops the dictionary (qpdf and pdftotext cannot
            // read the result either); and mutool reads the hybrid seed's
            // table alone, without the stream that lists its font.  mutool
            // also rewrites the content of tiling patterns and soft masks,
            // which are compared by their bytes (the drawing seed has both).
            if (mutool && ((collects && f.find("encrypted") != std::string::npos) || f.ends_with("hybrid.pdf") ||
                           f.ends_with("seeds/drawing.pdf")))
                continue;
            std::filesystem::remove(out);
            const auto r = test::run(std::string(how) + " " + test::shell_quote(f) + " " + test::shell_quote(out) + " 2>&1");
            ASSERT_TRUE(r.status == 0 || (!mutool && r.status == 3)) << f << " " << how << ": " << r.out;  // 3: warnings
            const char* report = tessary_compare_with(f.c_str(), out.c_str(), nullptr);
            ASSERT_NE(report, nullptr) << f << " " << how << ": " << tessary_last_error();
            EXPECT_NE(std::string(report).find("\"identical\":true"), std::string::npos) << f << " " << how << ": " << report;
            ++compared;
        }
    }
    EXPECT_GT(compared, 60);
    if (!have_mutool) GTEST_SKIP() << "skipped: mutool not installed (its rewrites were left out)";
}
