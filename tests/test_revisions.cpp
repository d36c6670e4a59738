// The full reading's objects as the newest revision defines them: updates
// PyMuPDF saved incrementally, updates written here section by section
// (a replaced content stream, a freed object, an update written as a
// cross-reference stream, a hybrid file), cross-reference data that points
// at nothing or cannot be read, and qpdf's rewrite of an updated file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "support.h"
#include "tessary.h"

namespace {

std::string report(const std::string& a, const std::string& b, const char* options = nullptr) {
    const char* r = tessary_compare_with(a.c_str(), b.c_str(), options);
    return r ? r : "error: " + std::string(tessary_last_error());
}

std::string fixture(const char* name) { return test::fixture(name).string(); }

// The original of the updates written here: one page showing "old".
struct original {
    test::pdf_text f;
    std::int64_t o[6] = {};
    std::int64_t xref = 0;
    original() {
        o[1] = f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        o[2] = f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        o[3] = f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                           "/Contents 4 0 R >>");
        o[4] = f.object(4, "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (old) Tj ET\nendstream");
        o[5] = f.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        xref = f.here();
        f.s += "xref\n0 6\n" + test::xref_line(0, 65535, 'f');
        for (int k = 1; k <= 5; ++k) f.s += test::xref_line(o[k], 0, 'n');
        f.s += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }
};

const char* const same = "{\"identical\":true,\"pages_compared\":1,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}";
const char* const changed =
    "{\"identical\":false,\"pages_compared\":1,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":1,\"type\":\"text_changed\"}]}";

}  // namespace

// Updates saved by PyMuPDF: what changed is reported, where the basic
// reading (the first object of each number) sees the original.
TEST(Revisions, IncrementalSaves) {
    const std::string base = fixture("real/pair-base.pdf");
    struct row {
        const char* file;
        std::string full;
    };
    const row rows[] = {
        {"updates/text-changed.pdf",
         "{\"identical\":false,\"pages_compared\":3,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":2,\"type\":\"text_changed\"}]}"},
        {"updates/page-added.pdf",
         "{\"identical\":false,\"pages_compared\":4,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":4,\"type\":\"page_added\"}]}"},
        // The second page is the one deleted: the pages are aligned.
        {"updates/page-deleted.pdf",
         "{\"identical\":false,\"pages_compared\":3,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":2,\"type\":\"page_removed\"}]}"},
    };
    for (const row& r : rows) {
        const std::string updated = fixture(r.file);
        EXPECT_EQ(report(base, updated, "{\"details\":false}"), r.full) << r.file;
        EXPECT_EQ(report(base, updated, "{\"basic\":true}"),
                  "{\"identical\":true,\"pages_compared\":3,\"differences\":[]}")
            << r.file;
        // With revisions off the full reading reads the first object of
        // each number too, and still counts the revisions.
        EXPECT_EQ(report(base, updated, "{\"revisions\":false}"),
                  "{\"identical\":true,\"pages_compared\":3,\"revisions\":[1,2],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}")
            << r.file;
    }
}

// Updates written here, one section each.
TEST(Revisions, UpdatesWrittenByHand) {
    test::temp_dir dir;
    const original o;
    const std::string a = dir.write("a.pdf", o.f.s).string();
    struct row {
        const char* what;
        std::string file;
        std::string full;
    };
    std::vector<row> rows;
    {  // a replaced content stream
        test::pdf_text u{o.f.s};
        const auto n4 = u.object(4, "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (new) Tj ET\nendstream");
        const auto x = u.here();
        u.s += "xref\n4 1\n" + test::xref_line(n4, 0, 'n') + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
               std::to_string(o.xref) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        rows.push_back({"a replaced content stream", u.s, changed});
    }
    {  // the content stream freed: the page shows nothing
        test::pdf_text u{o.f.s};
        const auto x = u.here();
        u.s += "xref\n4 1\n" + test::xref_line(0, 1, 'f') + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
               std::to_string(o.xref) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        rows.push_back({"a freed object",
                        u.s,
                        "{\"identical\":false,\"pages_compared\":1,\"revisions\":[1,2],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":1,"
                        "\"type\":\"text_removed\"}]}"});
    }
    {  // the update written as a cross-reference stream
        test::pdf_text u{o.f.s};
        const auto n4 = u.object(4, "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (new) Tj ET\nendstream");
        const std::string rows_data = {1, static_cast<char>(n4 >> 8), static_cast<char>(n4 & 255), 0};
        const auto x = u.here();
        u.s += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Index [4 1] /Root 1 0 R /Prev " + std::to_string(o.xref) +
               " /Length 4 >>\nstream\n" + rows_data + "\nendstream\nendobj\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        rows.push_back({"an update as a cross-reference stream", u.s, changed});
    }
    {  // an update whose entry points at nothing: the last object 4 wins
        test::pdf_text u{o.f.s};
        u.object(4, "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (new) Tj ET\nendstream");
        const auto x = u.here();
        u.s += "xref\n4 1\n" + test::xref_line(3, 0, 'n') + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
               std::to_string(o.xref) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        rows.push_back({"an entry that points at nothing", u.s, changed});
    }
    {  // cross-reference data that cannot be read: the last of each number
        test::pdf_text u{o.f.s};
        u.object(4, "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (new) Tj ET\nendstream");
        u.s += "startxref\n17\n%%EOF\n";
        rows.push_back({"unreadable cross-reference data", u.s,
                        "{\"identical\":false,\"pages_compared\":1,\"revisions\":[1,1],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":1,"
                        "\"type\":\"text_changed\"}]}"});
    }
    {  // a section that lists nothing new: the same document, two revisions
        test::pdf_text u{o.f.s};
        const auto x = u.here();
        u.s += "xref\n0 1\n" + test::xref_line(0, 65535, 'f') + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
               std::to_string(o.xref) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        rows.push_back({"an empty update", u.s, same});
    }
    for (const row& r : rows) {
        const std::string b = dir.write("b.pdf", r.file).string();
        EXPECT_EQ(report(a, b, "{\"details\":false}"), r.full) << r.what;
        EXPECT_EQ(report(a, b, "{\"basic\":true}"), "{\"identical\":true,\"pages_compared\":1,\"differences\":[]}")
            << r.what;
    }
}

// qpdf resolves revisions on its own: an updated file and qpdf's rewrite of
// it, which holds only the newest objects, read alike.
TEST(Revisions, QpdfRewriteOfAnUpdateIsIdentical) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    test::temp_dir dir;
    for (const char* name : {"updates/text-changed.pdf", "updates/page-added.pdf", "updates/page-deleted.pdf",
                             "real/fonts-incremental.pdf"}) {
        const std::string updated = fixture(name), rewritten = (dir.path() / "rewritten.pdf").string();
        const auto r = test::run("qpdf " + test::shell_quote(updated) + " " + test::shell_quote(rewritten) + " 2>&1");
        ASSERT_EQ(r.status, 0) << name << r.out;
        const std::string got = report(updated, rewritten);
        EXPECT_NE(got.find("\"identical\":true"), std::string::npos) << name << " " << got;
        EXPECT_NE(got.find("\"revisions\":[2,1]"), std::string::npos) << name << " " << got;
    }
}
