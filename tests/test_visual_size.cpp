// The full reading's visual report copies each page's content stream as
// the source stores it: the report of two producers' files stays near the
// size of the larger, a report of a file against itself renders as the
// file does, and an encrypted source is copied decrypted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cli_run.h"
#include "support.h"
#include "tessary.h"

namespace {

const char* const producers[] = {"libreoffice", "chromium", "pdflatex-t1", "reportlab", "weasyprint",
                                 "cairo",       "ghostscript", "wkhtmltopdf"};

bool write_report(const std::string& a, const std::string& b, const std::string& out, const char* options = nullptr) {
    return tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), options) == 1;
}

// The pages of pdf rendered at 30 dpi, in order.
std::vector<test::ppm_image> render(const test::temp_dir& t, const std::string& pdf, const std::string& stem) {
    std::vector<test::ppm_image> pages;
    for (int k = 1;; ++k) {
        test::ppm_image page = test::render_page(t, pdf, stem, 30, k);
        if (page.empty()) break;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Whether two renders show the same pages: the same sizes and at most one
// pixel in two hundred visibly different.  Drawn through a form, a line of
// text at a fractional position may round its glyphs to the next pixel
// (Chromium's A4 page of 594.96 pt shows it on one line); a page drawn
// wrong differs everywhere.
bool same_pages(const std::vector<test::ppm_image>& a, const std::vector<test::ppm_image>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const std::size_t differing = test::pixels_differing(a[k], b[k], 64);
        if (differing == SIZE_MAX || differing * 200 > static_cast<std::size_t>(a[k].w) * a[k].h) return false;
    }
    return true;
}

}  // namespace

TEST(VisualSize, ReportsKeepTheSourcesCompression) {
    const bool qpdf = test::have_tool("qpdf");
    test::temp_dir t;
    const std::string out = (t.path() / "report.pdf").string(), basic = (t.path() / "basic.pdf").string();
    for (const char* p : producers) {
        const std::string a = test::fixture(std::string("producers/") + p + "-base.pdf").string();
        const std::string b = test::fixture(std::string("producers/") + p + "-word.pdf").string();
        ASSERT_TRUE(write_report(a, b, out)) << p << ": " << tessary_last_error();
        ASSERT_TRUE(write_report(a, b, basic, R"({"basic":true})")) << p;
        const auto larger = std::max(test::fs::file_size(a), test::fs::file_size(b));
        EXPECT_LE(test::fs::file_size(out), larger * 3 / 2) << p;
        // Never larger than the report of the decoded streams.
        EXPECT_LE(test::fs::file_size(out), test::fs::file_size(basic)) << p;
        if (qpdf) {
            const auto check = test::run("qpdf --check " + test::shell_quote(out) + " 2>&1");
            EXPECT_EQ(check.status, 0) << p << "\n" << check.out;
        }
    }
    if (!qpdf) GTEST_SKIP() << "skipped: qpdf not installed";
}

// With nothing marked, each report page is the source page: the copied
// stream, its filters and resources draw what the source draws.
TEST(VisualSize, ACopiedPageRendersAsItsSource) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    const std::string out = (t.path() / "self.pdf").string();
    for (const char* p : producers) {
        const std::string a = test::fixture(std::string("producers/") + p + "-base.pdf").string();
        ASSERT_TRUE(write_report(a, a, out)) << p;
        const auto want = render(t, a, "source"), got = render(t, out, "report");
        ASSERT_FALSE(want.empty()) << p;
        EXPECT_TRUE(same_pages(got, want)) << p << ": " << got.size() << " pages rendered, " << want.size() << " wanted";
    }
}

// An encrypted source is copied decrypted: the report opens without a
// password, carries no /Encrypt and renders as the plain source's report.
TEST(VisualSize, AnEncryptedSourceIsCopiedDecrypted) {
    if (!test::have_tool("qpdf") || !test::have_tool("pdftoppm"))
        GTEST_SKIP() << "skipped: qpdf or pdftoppm not installed";
    test::temp_dir t;
    const std::string a = test::fixture("producers/libreoffice-base.pdf").string();
    const std::string enc = (t.path() / "enc.pdf").string();
    for (const char* cipher : {"256", "128 --use-aes=n"}) {
        ASSERT_EQ(test::run(std::string("qpdf --allow-weak-crypto --encrypt '' owner ") + cipher + " -- " +
                            test::shell_quote(a) + " " + test::shell_quote(enc))
                      .status,
                  0);
        const std::string out = (t.path() / "self.pdf").string();
        ASSERT_TRUE(write_report(enc, enc, out)) << cipher;
        EXPECT_EQ(test::read_file(out).find("/Encrypt"), std::string::npos) << cipher;
        EXPECT_TRUE(same_pages(render(t, out, "report"), render(t, a, "source"))) << cipher;
    }
}
