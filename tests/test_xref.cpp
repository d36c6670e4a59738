// The cross-reference chain: classic tables, cross-reference streams with
// and without a predictor, updates appended to a file, hybrid files,
// linearized files, and chains that loop or lead nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/xref.h"
#include "support.h"

namespace {

using namespace tessary;
using kind = xref_entry::kind;

using file_text = test::pdf_text;
const auto entry_line = test::xref_line;

// One row of a cross-reference stream with field widths 1 2 1.
std::string row(int type, int f2, int f3) {
    return {static_cast<char>(type), static_cast<char>(f2 >> 8), static_cast<char>(f2 & 255), static_cast<char>(f3)};
}

// PNG "Up" rows, as /Predictor 12 writes them: each row's tag byte 2 and
// its bytes minus the bytes above.
std::string png_up(const std::string& data, std::size_t columns) {
    std::string out, above(columns, '\0');
    for (std::size_t at = 0; at < data.size(); at += columns) {
        out += '\x02';
        for (std::size_t k = 0; k < columns; ++k) {
            const char c = data[at + k];
            out += static_cast<char>(static_cast<unsigned char>(c) - static_cast<unsigned char>(above[k]));
            above[k] = c;
        }
    }
    return out;
}

xref_data read(const std::string& file) {
    xref_data x;
    xref_read(file, x);
    return x;
}

void expect_entry(const xref_data& x, std::int64_t num, kind k, std::int64_t offset, std::int64_t index,
                  const std::string& what) {
    const xref_entry* e = xref_find(x, num);
    ASSERT_NE(e, nullptr) << what << " object " << num;
    EXPECT_EQ(e->k, k) << what << " object " << num;
    if (k != kind::free) {
        EXPECT_EQ(e->offset, offset) << what << " object " << num;
        EXPECT_EQ(e->index, index) << what << " object " << num;
    }
}

}  // namespace

// An update appended to a file: its section names the replaced and the new
// objects, frees one, and points back at the original section.
TEST(Xref, AnUpdateWinsOverTheOriginal) {
    file_text f;
    const auto o1 = f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const auto o2 = f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const auto o3 = f.object(3, "(old)");
    const auto x1 = f.here();
    f.s += "xref\n0 4\n" + entry_line(0, 65535, 'f') + entry_line(o1, 0, 'n') + entry_line(o2, 0, 'n') +
           entry_line(o3, 0, 'n') + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(x1) + "\n%%EOF\n";
    const auto n3 = f.object(3, "(new)");
    const auto o4 = f.object(4, "(added)");
    const auto x2 = f.here();
    // Subsections of one entry each, written with a lone CR as some
    // producers do.
    f.s += "xref\n2 1\n" + entry_line(0, 1, 'f') + "3 2\r" + entry_line(n3, 0, 'n') + entry_line(o4, 0, 'n') +
           "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(x1) + " /Info 9 0 R >>\nstartxref\n" +
           std::to_string(x2) + "\n%%EOF\n";
    const xref_data x = read(f.s);
    ASSERT_TRUE(x.found);
    EXPECT_EQ(x.sections, 2);
    EXPECT_EQ(x.revisions, 2);
    expect_entry(x, 1, kind::file, o1, 0, "kept");
    expect_entry(x, 2, kind::free, 0, 0, "freed");
    expect_entry(x, 3, kind::file, n3, 0, "replaced");
    expect_entry(x, 4, kind::file, o4, 0, "added");
    EXPECT_NE(pdf_get(x.trailer, "Info"), nullptr);  // the newest trailer
    EXPECT_EQ(xref_find(x, 5), nullptr);
}

// Cross-reference streams: types 0, 1 and 2, an /Index of two runs, with
// and without the PNG predictor qpdf and pdfTeX write; and a hybrid file
// whose table names one in /XRefStm.
TEST(Xref, CrossReferenceStreams) {
    for (bool predicted : {false, true}) {
        file_text f;
        const auto o1 = f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        const auto o5 = f.object(5, "<< /Type /ObjStm /N 1 /First 4 /Length 10 >>\nstream\n2 0 << >> \nendstream");
        const std::string rows = row(0, 0, 255) + row(1, static_cast<int>(o1), 0) + row(2, 5, 0) + row(1, static_cast<int>(o5), 0);
        std::string data = predicted ? png_up(rows, 4) : rows;
        data = test::zlib_compress(data, 9);
        const auto xs = f.here();
        f.s += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Index [0 3 5 1] /Root 1 0 R /Filter /FlateDecode";
        if (predicted) f.s += " /DecodeParms << /Predictor 12 /Columns 4 >>";
        f.s += " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
               std::to_string(xs) + "\n%%EOF\n";
        const std::string what = predicted ? "predicted" : "plain";
        const xref_data x = read(f.s);
        ASSERT_TRUE(x.found) << what;
        EXPECT_EQ(x.revisions, 1) << what;
        expect_entry(x, 0, kind::free, 0, 0, what);
        expect_entry(x, 1, kind::file, o1, 0, what);
        expect_entry(x, 2, kind::packed, 5, 0, what);
        expect_entry(x, 5, kind::file, o5, 0, what);
        EXPECT_EQ(xref_find(x, 3), nullptr) << what;
    }

    // Hybrid: the table lists 1 and 3, and 4 as free; its /XRefStm lists 2
    // and 4 (packed) and 3 (which the table already set), and its /Prev the
    // older 2.  What the table marks free, the stream gives.
    file_text f;
    const auto o1 = f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const auto old2 = f.object(2, "(old two)");
    const auto x0 = f.here();
    f.s += "xref\n0 3\n" + entry_line(0, 65535, 'f') + entry_line(o1, 0, 'n') + entry_line(old2, 0, 'n') +
           "trailer\n<< /Size 3 /Root 1 0 R >>\n";
    const auto o3 = f.object(3, "(three)");
    const std::string rows = row(2, 9, 0) + row(1, 77, 0) + row(2, 9, 1);
    const auto xs = f.here();
    f.s += "8 0 obj\n<< /Type /XRef /Size 4 /W [1 2 1] /Index [2 3] /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    const auto xt = f.here();
    f.s += "xref\n0 1\n" + entry_line(0, 65535, 'f') + "3 2\n" + entry_line(o3, 0, 'n') + entry_line(0, 1, 'f') +
           "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(x0) + " /XRefStm " + std::to_string(xs) +
           " >>\nstartxref\n" + std::to_string(xt) + "\n%%EOF\n";
    const xref_data x = read(f.s);
    ASSERT_TRUE(x.found);
    EXPECT_EQ(x.sections, 2);
    EXPECT_EQ(x.revisions, 2);
    expect_entry(x, 1, kind::file, o1, 0, "hybrid");
    expect_entry(x, 2, kind::packed, 9, 0, "hybrid: the stream before /Prev");
    expect_entry(x, 3, kind::file, o3, 0, "hybrid: the table before its stream");
    expect_entry(x, 4, kind::packed, 9, 1, "hybrid: the stream before the table's free entry");
}

// Chains that cannot be followed end where they break; what was read is
// kept, and a file with nothing readable has no cross-reference data.
TEST(Xref, BrokenChains) {
    file_text f;
    const auto o1 = f.object(1, "<< /Type /Catalog >>");
    const auto x1 = f.here();
    const std::string table = "xref\n0 2\n" + entry_line(0, 65535, 'f') + entry_line(o1, 0, 'n');
    struct row_case {
        const char* what;
        std::string tail;
        bool found;
        int sections;
    };
    const row_case rows[] = {
        {"a /Prev loop", table + "trailer\n<< /Size 2 /Prev " + std::to_string(x1) + " >>\nstartxref\n" + std::to_string(x1) +
                             "\n%%EOF\n", true, 1},
        {"a /Prev past the end", table + "trailer\n<< /Size 2 /Prev 99999999 >>\nstartxref\n" + std::to_string(x1) + "\n%%EOF\n",
         true, 1},
        {"startxref at nothing", table + "trailer\n<< /Size 2 >>\nstartxref\n3\n%%EOF\n", false, 0},
        {"no startxref", table + "trailer\n<< /Size 2 >>\n", false, 0},
        {"a table cut short", "xref\n0 5\n" + entry_line(0, 65535, 'f') + "startxref\n" + std::to_string(x1) + "\n%%EOF\n",
         false, 0},
        {"an entry of another type", "xref\n0 1\n0000000000 65535 x \ntrailer\n<< >>\nstartxref\n" + std::to_string(x1) +
                                         "\n%%EOF\n", false, 0},
        {"a stream that is no /XRef", "", false, 0},
    };
    for (const row_case& r : rows) {
        std::string file = f.s + r.tail;
        if (r.tail.empty()) file += "2 0 obj\n<< /Type /Page >>\nstream\nxx\nendstream\nendobj\nstartxref\n" + std::to_string(x1) + "\n";
        const xref_data x = read(file);
        EXPECT_EQ(x.found, r.found) << r.what;
        EXPECT_EQ(x.sections, r.sections) << r.what;
    }
}

// Files as real producers wrote them: qpdf's object streams (a predicted
// cross-reference stream), qpdf's linearization (two sections, one
// revision) and an update appended by hand.
TEST(Xref, RealFiles) {
    struct row_case {
        const char* file;
        int sections, revisions;
        bool packed;  // some object lies in an object stream
    };
    const row_case rows[] = {
        {"real/fonts.pdf", 1, 1, false},
        {"real/fonts-objstm.pdf", 1, 1, true},
        {"real/fonts-linear.pdf", 2, 1, false},
        {"real/fonts-incremental.pdf", 2, 2, false},
    };
    for (const row_case& r : rows) {
        const std::string file = test::read_file(test::fixture(r.file));
        const xref_data x = read(file);
        ASSERT_TRUE(x.found) << r.file;
        EXPECT_EQ(x.sections, r.sections) << r.file;
        EXPECT_EQ(x.revisions, r.revisions) << r.file;
        bool packed = false;
        for (const auto& [num, e] : x.entries) {
            packed |= e.k == kind::packed;
            if (e.k != kind::file) continue;
            // Every in-use entry points at its own object's header.
            const std::string head = std::to_string(num) + " " + std::to_string(e.index) + " obj";
            ASSERT_LT(e.offset, static_cast<std::int64_t>(file.size())) << r.file;
            EXPECT_EQ(file.compare(static_cast<std::size_t>(e.offset), head.size(), head), 0) << r.file << " object " << num;
        }
        EXPECT_EQ(packed, r.packed) << r.file;
    }
}
