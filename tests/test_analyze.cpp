// analyze_page over whole documents: hand-built PDFs and reportlab files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support.h"

using namespace tessary;

namespace {

// A loaded document that releases itself.
struct loaded {
    doc d;
    // A constructor cannot use gtest's ASSERT_ macros, which return from the function, so a failed
    // load is recorded as non-fatal and the test runs on. Callers therefore check the page count
    // before they index pages.
    explicit loaded(const test::fs::path& path) {
        if (!doc_load(path.string().c_str(), d)) ADD_FAILURE() << "cannot load " << path;
    }
    // Runs after a failed load too, since nothing here remembers whether doc_load succeeded.
    ~loaded() { doc_free(d); }
};

// Analyses every page of the PDF bytes.
std::vector<page_analysis> analyse(const std::string& pdf) {
    // Declared before the document so that it is destroyed after it: the file stays on disk for as
    // long as the document is loaded. The returned records outlive both, and the caller releases
    // each with page_analysis_free.
    test::temp_dir dir;
    loaded l(dir.write("in.pdf", pdf));
    std::vector<page_analysis> out(static_cast<std::size_t>(l.d.page_count()));
    for (int i = 0; i < l.d.page_count(); ++i) analyze_page(l.d, i, out[static_cast<std::size_t>(i)]);
    return out;
}

std::vector<std::string> texts(const page_analysis& pa) {
    std::vector<std::string> t;
    for (const word& w : pa.words) t.push_back(w.text);
    return t;
}

// Catalog 1, pages 2, one page 3 with the given extra entries, then objects.
std::string one_page(const std::string& page_entries, const std::vector<std::string>& more) {
    // The builder numbers objects in the order they are added, so the page is 3 and the first
    // entry of `more` becomes object 4. References written in page_entries rely on this order.
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] " + page_entries + " >>");
    for (const std::string& m : more) b.add(m);
    return b.bytes();
}

}  // namespace

TEST(AnalyzePage, HelloWorldThroughTheDocument) {
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello World) Tj ET";
    auto pages = analyse(test::simple_pdf({content, "BT /F1 10 Tf (AV) Tj ET"}, "[0 0 595 842]"));
    ASSERT_EQ(pages.size(), 2u);
    const page_analysis& p = pages[0];
    EXPECT_EQ(p.page_number, 1);
    EXPECT_DOUBLE_EQ(p.box_w, 595);
    EXPECT_DOUBLE_EQ(p.box_h, 842);
    EXPECT_EQ(p.rotation, 0);
    EXPECT_EQ(texts(p), (std::vector<std::string>{"Hello", "World"}));
    // Each word is followed by one space, the last one included.
    EXPECT_EQ(p.text, "Hello World ");
    EXPECT_EQ(p.content_hash, fnv1a64(content));
    EXPECT_EQ(p.word_count(), 2);
    // The second page's F1 is Helvetica too: A and V are 667 each.
    EXPECT_EQ(pages[1].page_number, 2);
    ASSERT_EQ(pages[1].word_count(), 1);
    // (667 + 667) / 1000 × 10 points = 13.34; no kerning is taken off the AV pair.
    EXPECT_NEAR(pages[1].words[0].w, 13.34, 1e-9);
    for (auto& pa : pages) page_analysis_free(pa);
}

TEST(AnalyzePage, NoContentAgainstEmptyContent) {
    // No content references: hash 0.  A stream that decodes to no bytes:
    // the hash of nothing.
    const struct {
        const char* name;
        std::string pdf;
        // The last value is the FNV-1a offset basis, the state before a byte is mixed in, which
        // keeps an empty stream distinct from the 0 of a page without content. That stream holds
        // one raw byte, the ">" that ends ASCIIHexDecode data, and so decodes to nothing.
        std::uint64_t hash;
    } cases[] = {
        {"no /Contents", one_page("", {}), 0},
        {"missing content object", one_page("/Contents 9 0 R", {}), 0},
        {"zero decoded bytes",
         one_page("/Contents 4 0 R", {"<< /Filter /ASCIIHexDecode /Length 1 >>\nstream\n>\nendstream"}),
         0xcbf29ce484222325ULL},
    };
    for (const auto& c : cases) {
        auto pages = analyse(c.pdf);
        ASSERT_EQ(pages.size(), 1u) << c.name;
        const page_analysis& p = pages[0];
        EXPECT_EQ(p.content_hash, c.hash) << c.name;
        EXPECT_EQ(p.text, "") << c.name;
        EXPECT_EQ(p.word_count(), 0) << c.name;
        EXPECT_EQ(p.image_count(), 0) << c.name;
        EXPECT_EQ(p.page_number, 1) << c.name;
        EXPECT_DOUBLE_EQ(p.box_w, 200) << c.name;
        EXPECT_DOUBLE_EQ(p.box_h, 300) << c.name;
    }
}

TEST(AnalyzePage, CompressedContentWithImagesAndFonts) {
    // The cm matrix maps the unit square to a 100 by 50 box at (10, 20), the image box expected
    // below. Q undoes it before the text, so Td places the text at an unscaled (5, 5). No Td
    // stands between the two strings: the second starts where the first ended, and its leading
    // space, set in F1, separates the words.
    const std::string content = "q 100 0 0 50 10 20 cm /Im1 Do Q BT /F2 10 Tf 5 5 Td (Code) Tj /F1 10 Tf ( X) Tj ET";
    const std::string packed = test::zlib_compress(content);
    // The list fills objects 4 to 7 in order: content, Times, Courier, image. Reordering it would
    // break the references in the page entries.
    auto pages = analyse(one_page(
        "/Rotate 90 /Resources << /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Im1 7 0 R >> >> /Contents 4 0 R",
        {"<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
         "<< /Type /Font /BaseFont /Times-Roman >>", "<< /Type /Font /BaseFont /Courier >>",
         "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 >>"}));
    ASSERT_EQ(pages.size(), 1u);
    const page_analysis& p = pages[0];
    EXPECT_EQ(p.rotation, 90);
    EXPECT_EQ(p.content_hash, fnv1a64(content));  // of the decoded bytes
    ASSERT_EQ(p.image_count(), 1);
    EXPECT_STREQ(p.images[0].name, "Im1");
    EXPECT_DOUBLE_EQ(p.images[0].x, 10);
    EXPECT_DOUBLE_EQ(p.images[0].y, 20);
    EXPECT_DOUBLE_EQ(p.images[0].w, 100);
    EXPECT_DOUBLE_EQ(p.images[0].h, 50);
    ASSERT_EQ(texts(p), (std::vector<std::string>{"Code", "X"}));
    EXPECT_NEAR(p.words[0].w, 24, 1e-9);                 // Courier: 4 × 600
    // Start 5, plus 4 × 600 / 1000 × 10 = 24 for "Code", plus 250 / 1000 × 10 = 2.5 for the space:
    // 31.5.
    EXPECT_NEAR(p.words[1].x, 5 + 24 + 2.5, 1e-9);       // the Times space is 250
    EXPECT_NEAR(p.words[1].w, 7.22, 1e-9);               // Times X is 722
}

TEST(AnalyzePage, FreeZeroesTheRecord) {
    // No Tf selects a font here, yet both words must still be recorded.
    auto pages = analyse(test::simple_pdf({"BT (a b) Tj ET /I Do"}));
    ASSERT_EQ(pages.size(), 1u);
    page_analysis& p = pages[0];
    ASSERT_EQ(p.word_count(), 2);
    page_analysis_free(p);
    EXPECT_EQ(p.page_number, 0);
    EXPECT_EQ(p.word_count(), 0);
    EXPECT_EQ(p.image_count(), 0);
    EXPECT_EQ(p.content_hash, 0u);
    EXPECT_EQ(p.text, "");
    EXPECT_DOUBLE_EQ(p.box_w, 0);
    // Releasing the zeroed record again must do nothing; a pointer left behind by the first call
    // would be freed twice.
    page_analysis_free(p);
}

// reportlab draws strings in the standard fonts and knows where each word
// starts; the library's estimate must land within a point of it.
TEST(AnalyzePage, ReportlabWordsAndPositions) {
    const test::fs::path pdf = test::fixture("analysis/reportlab_fonts.pdf");
    std::ifstream list(test::fixture("analysis/reportlab_fonts.words"));
    ASSERT_TRUE(list) << "fixture list missing";
    struct expected {
        int page;
        std::string text;
        double x, baseline, size;
    };
    std::vector<expected> want;
    std::string line;
    // One word a line, tab-separated: page, text, x, baseline, size. A blank line would make
    // std::stoi throw.
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        expected e;
        std::string page, x, y, size;
        std::getline(fields, page, '\t');
        std::getline(fields, e.text, '\t');
        std::getline(fields, x, '\t');
        std::getline(fields, y, '\t');
        std::getline(fields, size, '\t');
        e.page = std::stoi(page);
        e.x = std::stod(x);
        e.baseline = std::stod(y);
        e.size = std::stod(size);
        want.push_back(e);
    }
    // Keeps a truncated list from passing with hardly a word compared.
    ASSERT_GT(want.size(), 50u);

    loaded l(pdf);
    ASSERT_EQ(l.d.page_count(), 2);
    std::vector<page_analysis> pages(2);
    for (int i = 0; i < 2; ++i) analyze_page(l.d, i, pages[static_cast<std::size_t>(i)]);
    // One cursor a page: the list may interleave the pages, but within a page its lines must
    // follow the order of p.words.
    std::size_t k[2] = {0, 0};
    for (const expected& e : want) {
        const page_analysis& p = pages[static_cast<std::size_t>(e.page - 1)];
        std::size_t& i = k[e.page - 1];
        ASSERT_LT(i, p.words.size()) << "page " << e.page << " lacks " << e.text;
        const word& w = p.words[i++];
        EXPECT_EQ(w.text, e.text);
        EXPECT_NEAR(w.x, e.x, 1.0) << e.text;
        // A word's y lies a fifth of the font size below its baseline: at size 10 on baseline 700,
        // y is 698, and adding 0.2 × 10 gives 700 back.
        EXPECT_NEAR(w.y + 0.2 * w.font_size, e.baseline, 1e-6) << e.text;
        EXPECT_DOUBLE_EQ(w.font_size, e.size) << e.text;
    }
    // The loop only shows that each listed word was found; these two checks fail if the analysis
    // produced extra words after them.
    EXPECT_EQ(k[0], pages[0].words.size());
    EXPECT_EQ(k[1], pages[1].words.size());
    for (auto& pa : pages) page_analysis_free(pa);
}
