// tessary_visual from two files to the output file: its layout byte for
// byte, the pages shown, the carried resources and the failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/mem.h"
#include "interface/state.h"
#include "tessary.h"
#include "visual/visual.h"
#include "visual_support.h"

using namespace tessary;
using test::object_of;
using test::page_spec;
using test::run_visual;

namespace {

const std::string hello = "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET";
// The form is named by its number, 4, so this tail fits only the first page of a report.
const std::string page_dict_tail =
    " /Resources << /XObject << /F0 4 0 R >> /ExtGState << /GS_DIFF << /Type /ExtGState /ca 0.35 /CA 0.9 >> >> >> >>\n";

// A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
// letter n, a space and a newline. Offset 15 becomes "0000000015 00000 n ".
std::string xref_entry(std::int64_t off) {
    char e[32];
    std::snprintf(e, sizeof e, "%010lld 00000 n \n", static_cast<long long>(off));
    return e;
}

// Keeps the form's dictionary up to and including its "stream" line, whose closing text is 10
// characters long, so the page content cannot satisfy a search meant for the dictionary.
std::string form_head(std::string_view pdf, std::int64_t num) {
    std::string o = object_of(pdf, num);
    return o.substr(0, o.find(">> stream\n") + 10);
}

}  // namespace

TEST(VisualReport, TwoIdenticalOnePageFilesByteForByte) {
    test::temp_dir t;
    const std::string in = test::simple_pdf({hello});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    EXPECT_EQ(r.err, "");
    // The length is 9 bytes for the version line, then the percent sign, four high bytes and a
    // newline, 15 in all. The first object therefore starts at offset 15.
    const std::string head = std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15);
    const std::string o1 = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::string o2 = "2 0 obj\n<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>\nendobj\n";
    const std::string o3 = "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R" +
                           page_dict_tail + "endobj\n";
    const std::string o4 = "4 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length " +
                           std::to_string(hello.size()) + " /Resources << /Font << /F1 6 0 R >> >> >> stream\n" +
                           hello + "\nendstream\nendobj\n";
    // Length 26 counts the painting line with its own newline; the blank line before endstream is
    // not part of the data.
    const std::string o5 = "5 0 obj\n<< /Length 26 >>\nstream\nq 1 0 0 1 0 0 cm /F0 Do Q\n\nendstream\nendobj\n";
    const std::string o6 = "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n\nendobj\n";
    const std::string body = head + o1 + o2 + o3 + o4 + o5 + o6;
    // The offsets below are added up from these same strings, so the test stops here if the body
    // differs.
    ASSERT_EQ(r.pdf.substr(0, body.size()), body);
    // Seven entries are the free entry 0 and the six objects.
    std::string xref = "xref\n0 7\n0000000000 65535 f \n";
    // Each object starts where the one before it ended: 15 for the first, 15 + 49 = 64 for the
    // second.
    std::size_t off = head.size();
    for (const std::string* o : {&o1, &o2, &o3, &o4, &o5, &o6}) {
        xref += xref_entry(static_cast<std::int64_t>(off));
        off += o->size();
    }
    EXPECT_EQ(r.pdf.substr(body.size()),
              xref + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(body.size()) + "\n%%EOF\n");
    // The first two offsets are also written out by hand, as a check that does not depend on the
    // sums above.
    EXPECT_NE(r.pdf.find("0000000015 00000 n \n0000000064 00000 n \n"), std::string::npos);
    EXPECT_EQ(g_inline_kids, 0);
}

TEST(VisualReport, PageBoxesAndFormMatrices) {
    // The output page has its corner at zero and swaps width and height for quarter turns, while
    // the form keeps the source box. For [10 20 110 220] turned by 90, the matrix [0 -1 1 0 -20
    // 110] takes (10, 20) to (0, 100) and (110, 220) to (200, 0), filling a 200 by 100 page.
    // Reversed corners are put in order, -90 equals 270, and an unchanged position gets no matrix
    // at all.
    const struct {
        const char* box;
        int rotate;
        const char* media;
        const char* bbox_and_matrix;
    } cases[] = {
        {"[0 0 595.276 841.89]", 0, "[0 0 595.276 841.89]", "/BBox [0 0 595.276 841.89] /Length"},
        {"[612 792 0 0]", 0, "[0 0 612 792]", "/BBox [0 0 612 792] /Length"},
        {"[0 0 612 792]", 90, "[0 0 792 612]", "/BBox [0 0 612 792] /Matrix [0 -1 1 0 0 612] /Length"},
        {"[0 0 612 792]", 180, "[0 0 612 792]", "/BBox [0 0 612 792] /Matrix [-1 0 0 -1 612 792] /Length"},
        {"[0 0 612 792]", 270, "[0 0 792 612]", "/BBox [0 0 612 792] /Matrix [0 1 -1 0 792 0] /Length"},
        {"[0 0 612 792]", -90, "[0 0 792 612]", "/BBox [0 0 612 792] /Matrix [0 1 -1 0 792 0] /Length"},
        {"[10 20 110 220]", 0, "[0 0 100 200]", "/BBox [10 20 110 220] /Matrix [1 0 0 1 -10 -20] /Length"},
        {"[10 20 110 220]", 90, "[0 0 200 100]", "/BBox [10 20 110 220] /Matrix [0 -1 1 0 -20 110] /Length"},
    };
    for (const auto& c : cases) {
        test::temp_dir t;
        const std::string in = test::pages_pdf({page_spec{hello, c.box, c.rotate}});
        test::visual_run r = run_visual(t, in, in);
        ASSERT_EQ(r.ok, 1) << r.err;
        EXPECT_EQ(object_of(r.pdf, 3), std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + c.media +
                                           " /Contents 5 0 R" + page_dict_tail)
            << c.box << " " << c.rotate;
        // Only the start of the form is compared, because its length, resources and content
        // follow.
        EXPECT_EQ(form_head(r.pdf, 4).rfind(std::string("<< /Type /XObject /Subtype /Form ") + c.bbox_and_matrix, 0), 0u)
            << form_head(r.pdf, 4);
    }
}

TEST(VisualReport, PageWithoutContentGetsTheEmptyForm) {
    test::temp_dir t;
    const std::string in = test::pages_pdf({page_spec{"", "[0 0 595 842]"}});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // The empty form has a fixed 612 by 792 box even though this page is 595 by 842; the page
    // object keeps the true size.
    EXPECT_EQ(object_of(r.pdf, 4),
              "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >> stream\nendstream\n");
    EXPECT_NE(object_of(r.pdf, 3).find("/MediaBox [0 0 595 842]"), std::string::npos);
}

TEST(VisualReport, NothingDiffersAllPagesPaintedWithoutMarks) {
    test::temp_dir t;
    const std::string in = test::simple_pdf({hello, "BT /F1 12 Tf 72 72 Td (two) Tj ET"});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // Each page takes three numbers after the catalog and the page tree: page k is object 3k, its
    // form 3k + 1 and its overlay 3k + 2. Two pages therefore sit at 3 and 6, with overlays at 5
    // and 8. Copied objects start at 3n + 3 for n pages, a rule the tests below rely on.
    EXPECT_NE(r.pdf.find("<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 2 >>"), std::string::npos);
    for (int obj : {5, 8}) EXPECT_EQ(object_of(r.pdf, obj), "<< /Length 26 >>\nstream\nq 1 0 0 1 0 0 cm /F0 Do Q\n\nendstream\n");
}

TEST(VisualReport, ChangedWordIsMarkedOnBothSides) {
    test::temp_dir t;
    test::visual_run r = run_visual(t, test::simple_pdf({hello}),
                                    test::simple_pdf({"BT /F1 24 Tf 72 700 Td (Hello there) Tj ET"}));
    ASSERT_EQ(r.ok, 1) << r.err;
    // Object 5 is the overlay of page 1, painted after the form in object 4.
    const std::string overlay = object_of(r.pdf, 5);
    EXPECT_NE(overlay.find("re B Q\n"), std::string::npos) << overlay;     // "there" added
    EXPECT_NE(overlay.find(" l S Q\n"), std::string::npos) << overlay;     // "world" struck through
    EXPECT_NE(object_of(r.pdf, 4).find("(Hello there)"), std::string::npos);  // the second file is shown
}

TEST(VisualReport, PagesOnlyTheFirstHasShowItsPagesFramedWithTheirOwnResources) {
    test::temp_dir t;
    // The two files use different fonts under the same name F1, so a mix-up between their
    // resources would show in the copied objects.
    const std::string a = test::pages_pdf({page_spec{hello}, page_spec{hello}, page_spec{hello, "[0 0 400 500]"}},
                                          "Times-Roman");
    const std::string b = test::pages_pdf({page_spec{hello}, page_spec{hello}});
    test::visual_run r = run_visual(t, a, b);
    ASSERT_EQ(r.ok, 1) << r.err;
    // n = 3: the second file's font is copied as 12 and 13 (two pages name
    // it; references go to the first), the first file's as 14 for its own
    // page 3.
    EXPECT_NE(object_of(r.pdf, 9).find("/MediaBox [0 0 400 500]"), std::string::npos);
    // Object 7 is the form of page 2, which comes from the second file; object 10 is the form of
    // page 3, which comes from the first. The same name F1 has to lead to 12 in one and 14 in the
    // other.
    EXPECT_NE(object_of(r.pdf, 7).find("/Resources << /Font << /F1 12 0 R >> >>"), std::string::npos) << object_of(r.pdf, 7);
    EXPECT_NE(object_of(r.pdf, 10).find("/Resources << /Font << /F1 14 0 R >> >>"), std::string::npos) << object_of(r.pdf, 10);
    EXPECT_NE(object_of(r.pdf, 12).find("/BaseFont /Helvetica"), std::string::npos);
    EXPECT_EQ(object_of(r.pdf, 13), object_of(r.pdf, 12));
    EXPECT_NE(object_of(r.pdf, 14).find("/BaseFont /Times-Roman"), std::string::npos);
    // Size is the highest object number plus one, because entry 0 is counted: 14 + 1 = 15.
    EXPECT_NE(r.pdf.find("trailer\n<< /Size 15 "), std::string::npos);
    const std::string overlay = object_of(r.pdf, 11);
    // A 4 point line drawn 2 points inside the edge reaches exactly to the border, so the frame is
    // 400 - 4 by 500 - 4. The band is 24 high and starts at 500 - 24 = 476. There are no word
    // marks on such a page.
    EXPECT_EQ(overlay.substr(overlay.find("stream\n") + 7),
              "q 1 0 0 1 0 0 cm /F0 Do Q\nq 1 0 0 RG 4 w 2 2 396.00 496.00 re S Q\nq 1 0 0 rg 0 476.00 400.00 24 re f Q\n\nendstream\n");
}

TEST(VisualReport, PagesOnlyTheSecondHasAreFramedToo) {
    test::temp_dir t;
    test::visual_run r = run_visual(t, test::simple_pdf({hello}), test::simple_pdf({hello, hello}));
    ASSERT_EQ(r.ok, 1) << r.err;
    // Page 2 has its overlay in object 8. Its frame is 612 - 4 by 792 - 4 and its band starts at
    // 792 - 24 = 768.
    EXPECT_NE(object_of(r.pdf, 8).find("q 1 0 0 RG 4 w 2 2 608.00 788.00 re S Q\nq 1 0 0 rg 0 768.00 612.00 24 re f Q\n"),
              std::string::npos);
    // Page 1 exists in both files and must stay without a frame.
    EXPECT_EQ(object_of(r.pdf, 5).find("re S Q"), std::string::npos);
}

TEST(VisualReport, FontWithDescriptorAndFileIsCarriedOver) {
    test::temp_dir t;
    // The explicit length is needed because the data starts with a zero byte, which would end an
    // ordinary C string at once. The 14 bytes take in the literal's closing zero byte as well.
    const std::string font_file("\x00\x01\x02 binary \xff\xfe", 14);
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R >> >> /Contents 4 0 R >>");
    b.add_stream("", hello);
    // The objects are numbered 10 to 12, away from the rest, so that copying must renumber them to
    // 6, 7 and 8 and rewrite the references between them.
    b.add(10, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 11 0 R >>");
    b.add(11, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
              "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>");
    b.add(12, "<< /Length " + std::to_string(font_file.size()) + " /Length1 14 >>\nstream\n" + font_file + "\nendstream");
    const std::string in = b.bytes();
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // The seed is 10; the first pass adds 11, the second 12.
    EXPECT_NE(form_head(r.pdf, 4).find(" /Resources << /Font << /F1 6 0 R >> >> >> stream\n"), std::string::npos)
        << form_head(r.pdf, 4);
    EXPECT_NE(object_of(r.pdf, 6).find("/FontDescriptor 7 0 R"), std::string::npos);
    EXPECT_NE(object_of(r.pdf, 7).find("/FontFile2 8 0 R"), std::string::npos);
    // The font data must arrive byte for byte, including the zero and high bytes, with its
    // dictionary unchanged.
    EXPECT_EQ(object_of(r.pdf, 8), "<< /Length 14 /Length1 14 >>\nstream\n" + font_file + "\nendstream\n");
    EXPECT_NE(r.pdf.find("trailer\n<< /Size 9 "), std::string::npos);
}

TEST(VisualReport, ResourcesByReferenceFromAnObjectStream) {
    // The page, its resources dictionary and the font all sit in an object
    // stream; the page's /Resources names object 20.
    test::temp_dir t;
    const std::string packed[] = {
        "<< /Type /Page /Parent 2 0 R /Resources 20 0 R /Contents 4 0 R >>",
        "<< /Font << /F1 5 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    };
    // Object numbers in the same order as packed. They are deliberately out of sequence, since the
    // table and not the position decides which object is which.
    const std::int64_t nums[] = {3, 20, 5};
    std::string table, body;
    for (int i = 0; i < 3; ++i) {
        // The table holds pairs of object number and offset, counted from the first object. The
        // dictionaries are 65 and 27 characters plus a newline each, so the table reads "3 0 20 66
        // 5 94 ".
        table += std::to_string(nums[i]) + " " + std::to_string(body.size()) + " ";
        body += packed[i] + "\n";
    }
    const std::string data = table + body;
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    // The content stays a separate object, since a stream may not be stored inside an object
    // stream.
    b.add(4, "<< /Length " + std::to_string(hello.size()) + " >>\nstream\n" + hello + "\nendstream");
    const std::string z = test::zlib_compress(data);
    // First is the length of the table, 15 here, which is where the offsets in it start counting.
    // N must match the three pairs.
    b.add(7, "<< /Type /ObjStm /N 3 /First " + std::to_string(table.size()) + " /Filter /FlateDecode /Length " +
                 std::to_string(z.size()) + " >>\nstream\n" + z + "\nendstream");
    const std::string in = b.bytes();
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // The form holds the resources dictionary itself in place of the reference to 20, so only the
    // font needs copying, from 5 to 6.
    EXPECT_NE(form_head(r.pdf, 4).find(" /Resources << /Font << /F1 6 0 R >> >> >> stream\n"), std::string::npos)
        << form_head(r.pdf, 4);
    EXPECT_EQ(object_of(r.pdf, 6), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\n\n");
    EXPECT_NE(r.pdf.find("trailer\n<< /Size 7 "), std::string::npos);  // 20 itself is not copied
}

TEST(VisualReport, MissingObjectIsWrittenAsNull) {
    test::temp_dir t;
    // Object 77 does not exist in the input, yet the copied resources still name it.
    const std::string in = test::pages_pdf({page_spec{hello, "[0 0 612 792]", 0, "<< /Font << /F1 3 0 R >> /XObject << /X 77 0 R >> >>"}});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // A null object keeps the renumbered reference pointing at something, so the report has no gap
    // in its numbering.
    EXPECT_EQ(object_of(r.pdf, 7), "null\n");
    EXPECT_NE(r.pdf.find("/XObject << /X 7 0 R >>"), std::string::npos);
}

TEST(VisualReport, TwoPagesSharingAFont) {
    test::temp_dir t;
    const std::string in = test::simple_pdf({hello, hello});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    // With two pages the copies start at 9. Each page adds its own copy of the font, but both
    // forms refer to the first one.
    for (int form : {4, 7}) EXPECT_NE(object_of(r.pdf, form).find("/F1 9 0 R"), std::string::npos);
    EXPECT_EQ(object_of(r.pdf, 9), object_of(r.pdf, 10));
    EXPECT_NE(object_of(r.pdf, 10).find("/BaseFont /Helvetica"), std::string::npos);
}

TEST(VisualReport, Failures) {
    test::temp_dir t;
    const std::string good = t.write("good.pdf", test::simple_pdf({hello})).string();
    const std::string missing = (t.path() / "missing.pdf").string();
    // Both inputs are missing too, so this also fixes the order: the output path is checked before
    // a file is opened.
    EXPECT_EQ(tessary_visual(missing.c_str(), missing.c_str(), nullptr), 0);
    EXPECT_STREQ(tessary_last_error(), "NULL output path");

    const std::string out_dir = (t.path() / "no folder" / "out.pdf").string();
    EXPECT_EQ(tessary_visual(good.c_str(), good.c_str(), out_dir.c_str()), 0);
    EXPECT_EQ(std::string(tessary_last_error()), "cannot open output file " + out_dir + ": " + std::strerror(ENOENT));

    const std::string out = (t.path() / "out.pdf").string();
    // The same good file is used on the other side each time, so the message has to name whichever
    // input is missing.
    EXPECT_EQ(tessary_visual(missing.c_str(), good.c_str(), out.c_str()), 0);
    EXPECT_EQ(std::string(tessary_last_error()), "cannot open file: " + missing);
    EXPECT_EQ(tessary_visual(good.c_str(), missing.c_str(), out.c_str()), 0);
    EXPECT_EQ(std::string(tessary_last_error()), "cannot open file: " + missing);

    test::pdf_builder nopages;
    // A catalog without a page tree loads but has no pages, so the error comes from the comparison
    // step and not from opening the file.
    nopages.add("<< /Type /Catalog >>");
    const std::string empty = t.write("empty.pdf", nopages.bytes()).string();
    EXPECT_EQ(tessary_visual(empty.c_str(), empty.c_str(), out.c_str()), 0);
    EXPECT_STREQ(tessary_last_error(), "no pages to compare");
    // None of the failing calls given this path may leave a file there, not even an empty one.
    EXPECT_FALSE(test::fs::exists(out));
    // This counter is shared between calls, so it has to be back at zero after failures as well.
    EXPECT_EQ(g_inline_kids, 0);
}

TEST(VisualReport, InlinePageDictionariesNameTheFirstFileThatHasThem) {
    test::temp_dir t;
    test::pdf_builder inl;
    inl.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The first child is written straight into Kids, the second is an ordinary reference, so the
    // file mixes both kinds.
    inl.add("<< /Type /Pages /Kids [ << /Type /Page >> 3 0 R ] /Count 2 >>");
    inl.add("<< /Type /Page /Parent 2 0 R >>");
    const std::string bad = t.write("inline.pdf", inl.bytes()).string();
    const std::string bad2 = t.write("inline2.pdf", inl.bytes()).string();
    const std::string good = t.write("good.pdf", test::simple_pdf({hello})).string();
    const std::string missing = (t.path() / "missing.pdf").string();
    const std::string out = (t.path() / "out.pdf").string();
    // The three escaped bytes are a dash in UTF-8; the message is compared byte for byte.
    const auto msg = [](const std::string& p) {
        return "could not enumerate the pages of '" + p +
               "' \xE2\x80\x94 the page tree uses inline page dictionaries in /Kids";
    };
    // With inline pages in both files the first one is named, as the third case shows. In the last
    // case the missing second file wins over the inline pages of the first, so both files are
    // opened before that complaint is made.
    const struct {
        const std::string& a;
        const std::string& b;
        std::string want;
    } cases[] = {
        {bad, good, msg(bad)},
        {good, bad, msg(bad)},
        {bad2, bad, msg(bad2)},
        {bad, missing, "cannot open file: " + missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tessary_visual(c.a.c_str(), c.b.c_str(), out.c_str()), 0);
        EXPECT_EQ(std::string(tessary_last_error()), c.want);
        // Checked after each case, since a count left over from one call could be blamed on a file
        // in the next.
        EXPECT_EQ(g_inline_kids, 0);
    }
    EXPECT_FALSE(test::fs::exists(out));
}

TEST(VisualReport, ShortWriteLeavesTheOldReport) {
    test::temp_dir t;
    const std::string good = t.write("good.pdf", test::simple_pdf({hello})).string();
    const test::fs::path out = t.write("out.pdf", "the old report");
    const auto saved = g_report_write;
    // Leaving out a single item is the smallest short write, and the returned count is the only
    // sign of it.
    g_report_write = [](const void* d, std::size_t s, std::size_t c, std::FILE* f) { return std::fwrite(d, s, c - 1, f); };
    const int ok = tessary_visual(good.c_str(), good.c_str(), out.c_str());
    // Restored before the first check, so a failing one cannot leave the short writer in place for
    // other tests.
    g_report_write = saved;
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(std::string(tessary_last_error()), "write error on " + out.string());
    EXPECT_EQ(test::read_file(out), "the old report");
    std::vector<std::string> names;
    for (const auto& e : test::fs::directory_iterator(t.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The list has no third name, so the temporary was removed as well.
    EXPECT_EQ(names, (std::vector<std::string>{"good.pdf", "out.pdf"}));
}

TEST(VisualReport, RunningOutOfMemoryNeverWritesABrokenFile) {
    // Content bigger than the first 4096 bytes of the output buffer, so the
    // buffer has to grow while the file is assembled.
    std::string content = "BT /F1 10 Tf 20 20 Td";
    // The words add 5090 characters, 10 with one digit, 90 with two and 300 with three, which
    // already passes 4096.
    for (int i = 0; i < 400; ++i) content += " (word" + std::to_string(i) + ") Tj";
    content += " ET";
    test::temp_dir t;
    const std::string a = t.write("a.pdf", test::simple_pdf({content})).string();
    // The extra space makes the two files differ in bytes while the words stay the same.
    const std::string b = t.write("b.pdf", test::simple_pdf({content + " "})).string();
    const test::fs::path out = t.path() / "out.pdf";
    int out_of_memory = 0;
    for (long n = 0; n < 5000; ++n) {
        // No report exists when a round starts, so one found after a failure must come from that
        // very call.
        test::fs::remove(out);
        int ok;
        {
            // This countdown is separate from the one for operator new. As n grows the failure
            // moves to a later allocation, until a round completes with none.
            alloc_failure fail(n);
            ok = tessary_visual(a.c_str(), b.c_str(), out.c_str());
            if (g_alloc_fail_countdown >= 0) {  // no allocation failed: done
                ASSERT_EQ(ok, 1) << tessary_last_error();
                break;
            }
        }
        EXPECT_EQ(g_inline_kids, 0);
        if (ok) {
            EXPECT_EQ(test::xref_problems(test::read_file(out)), "") << "after failure " << n;
            EXPECT_EQ(test::qpdf_problems(out), "") << "after failure " << n;
        } else {
            // Other messages are allowed, because a failure early in the call can surface as a
            // different error. The count shows that some rounds did end in this one.
            if (std::string(tessary_last_error()) == "out of memory") ++out_of_memory;
            EXPECT_NE(std::string(tessary_last_error()), "") << "after failure " << n;
            EXPECT_FALSE(test::fs::exists(out)) << "after failure " << n;
        }
    }
    // Some of them hit the output buffer or an overlay while they grew.
    EXPECT_GT(out_of_memory, 0);
}

TEST(VisualReport, NumbersThatAreNotFiniteNeverReachTheFile) {
    test::temp_dir t;
    // A double ends near 1.8e308, so 400 nines go past its range.
    const std::string huge(400, '9');  // reads as infinity
    // The page is turned by 90 degrees so that the bad width also enters the matrix, where
    // infinity could produce a result that is not a number.
    const std::string in = test::pages_pdf({page_spec{hello, "[0 0 " + huge + " 792]", 90}});
    test::visual_run r = run_visual(t, in, in);
    ASSERT_EQ(r.ok, 1) << r.err;
    EXPECT_EQ(r.pdf.find("inf"), std::string::npos);
    EXPECT_EQ(r.pdf.find("nan"), std::string::npos);
    // The width that is not finite is written as 0. After the quarter turn it becomes the page
    // height, giving 792 by 0, and the last matrix entry, also the width, is 0 too.
    EXPECT_NE(object_of(r.pdf, 3).find("/MediaBox [0 0 792 0]"), std::string::npos) << object_of(r.pdf, 3);
    EXPECT_NE(object_of(r.pdf, 4).find("/BBox [0 0 0 792] /Matrix [0 -1 1 0 0 0]"), std::string::npos);
}

namespace {

// Switches to a locale whose decimal separator is a comma: an installed
// one, or one compiled with localedef into a temporary folder.  Empty when
// neither is possible.
std::string comma_locale(const test::temp_dir& t) {
    // setlocale returns null for a name that is not installed. The first one that works stays
    // active for the whole process, so the caller has to switch back.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name)) return name;
    const std::string dir = (t.path() / "locales").string();
    if (test::run("mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1").status != 0)
        return {};
    // The C library looks for locales in the folder named by LOCPATH, so it must be set before the
    // call that uses the new one.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : "";
}

}  // namespace

// A host program may have chosen a locale with a decimal comma: the report
// still writes its numbers with a point, and the file is the same.
TEST(VisualReport, ADecimalCommaLocaleWritesTheSameFile) {
    test::temp_dir t;
    const std::string a = test::read_file(test::source_dir() / "examples" / "before.pdf");
    const std::string b = test::read_file(test::source_dir() / "examples" / "after.pdf");
    // The reference report is made before the locale changes.
    const test::visual_run plain = run_visual(t, a, b);
    ASSERT_EQ(plain.ok, 1) << plain.err;
    // Without a decimal in the report the comparison at the end would hold in any locale and show
    // nothing.
    ASSERT_NE(plain.pdf.find(".40 "), std::string::npos);  // marks with decimals

    const std::string name = comma_locale(t);
    if (name.empty()) GTEST_SKIP() << "skipped: no locale with a decimal comma (locales and localedef are needed)";
    // Printing 1.5 proves that the comma is really in effect while the second report is written; a
    // locale with a point would make the test pass for nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string seen = probe;
    const test::visual_run comma = run_visual(t, a, b);
    // The locale and LOCPATH are put back before the assertions, which may return early and would
    // otherwise leave the comma active for later tests.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    ASSERT_EQ(seen, "1,5") << name;
    ASSERT_EQ(comma.ok, 1) << comma.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole PDF files.
    EXPECT_TRUE(comma.pdf == plain.pdf);
}
