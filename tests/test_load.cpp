// Loading a document: the five failures, the startxref window and the
// cross-reference chain (/Root and /Encrypt only).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/doc.h"
#include "foundation/mem.h"
#include "interface/state.h"
#include "doc_fixture.h"

using namespace tessary;
using test::assemble;
using test::loaded;
using test::ref;

namespace {

const std::string base =
    "%PDF-1.5\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";

std::string xref_stream(int num, const std::string& entries) {
    return std::to_string(num) + " 0 obj\n<< /Type /XRef /Size 30 " + entries +
           " >>\nstream\nxx\nendstream\nendobj\n";
}

std::string classic(const std::string& entries) {
    return "xref\n0 1\n0000000000 65535 f \ntrailer\n<< " + entries + " >>\n";
}

std::string tail(int k) { return "startxref\n" + ref(k) + "\n%%EOF\n"; }

bool empty_record(const doc& d) {
    return !d.data && d.size == 0 && d.objs.items.empty() && d.pages.empty() && d.arena.blocks.empty();
}

}  // namespace

TEST(DocLoad, FailuresGiveTheirMessageAndLeaveTheRecordEmpty) {
    test::temp_dir dir;
    const std::string missing = (dir.path() / "missing.pdf").string();
    const std::string empty = dir.write("empty.pdf", "").string();
    const std::string plain = dir.write("plain.pdf", base + classic("/Root 1 0 R") + "startxref\n" +
                                                         std::to_string(base.size()) + "\n%%EOF\n")
                                  .string();
    const std::string trailer_enc =
        dir.write("enc1.pdf", assemble({base, classic("/Root 1 0 R /Encrypt 9 0 R"), tail(1)})).string();
    const std::string stream_enc =
        dir.write("enc2.pdf", assemble({base, xref_stream(10, "/Root 1 0 R /Encrypt 9 0 R"), tail(1)})).string();

    struct fail_case {
        const char* path;
        long alloc_successes;  // -1: no allocation failure
        std::string message;
    } cases[] = {
        {nullptr, -1, "NULL path"},
        {missing.c_str(), -1, "cannot open file: " + missing},
        {empty.c_str(), -1, "empty file: " + empty},
        // The file buffer is the loader's first allocation.
        {plain.c_str(), 0, "read error: " + plain},
        {trailer_enc.c_str(), -1, "encrypted PDFs are not supported: " + trailer_enc},
        {stream_enc.c_str(), -1, "encrypted PDFs are not supported: " + stream_enc},
    };
    for (const auto& c : cases) {
        set_error("stale");
        doc d;
        int ok;
        {
            alloc_failure seam(c.alloc_successes);
            ok = doc_load(c.path, d);
        }
        EXPECT_EQ(ok, 0) << c.message;
        EXPECT_STREQ(g_err, c.message.c_str());
        EXPECT_TRUE(empty_record(d)) << c.message;
        doc_free(d);
    }

    // The same unencrypted file loads when memory is there.
    doc d;
    ASSERT_EQ(doc_load(plain.c_str(), d), 1);
    EXPECT_EQ(d.page_count(), 1);
    doc_free(d);
    EXPECT_TRUE(empty_record(d));
    doc_free(d);  // harmless on the empty record
}

TEST(DocLoad, DirectoryIsRefused) {
    // What a directory's length reads as depends on the file system: some
    // give 0, others the largest length there is.
    test::temp_dir dir;
    const std::string path = dir.path().string();
    doc d;
    ASSERT_EQ(doc_load(path.c_str(), d), 0);
    const std::string msg = g_err;
    EXPECT_TRUE(msg == "read error: " + path || msg == "empty file: " + path || msg == "cannot open file: " + path)
        << msg;
    EXPECT_TRUE(empty_record(d));
    // The full reading says what the path is, whatever the file system.
    ASSERT_EQ(doc_load(path.c_str(), d, tessary::reading::all()), 0);
    EXPECT_EQ(std::string(g_err), "is a directory: " + path);
    EXPECT_TRUE(empty_record(d));
}

TEST(DocLoad, RecordHoldsTheBytesWithATrailingNul) {
    const std::string file = assemble({base, classic("/Root 1 0 R"), tail(1)});
    loaded l(file);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.size, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(l.d.bytes(), file);
    EXPECT_EQ(l.d.data[static_cast<std::size_t>(l.d.size)], 0);
    EXPECT_EQ(l.d.root, 1);
    EXPECT_EQ(l.d.encrypted, 0);
    EXPECT_EQ(l.d.catalog, 1);
    EXPECT_EQ(l.d.max_objnum, 3);
    ASSERT_EQ(l.d.page_count(), 1);
    EXPECT_EQ(l.d.pages[0].obj_num, 3);
}

struct chain_case {
    const char* what;
    std::vector<std::string> parts;
    std::int64_t root;
    int encrypted;
};

TEST(XrefChain, RootAndEncryptFromTheChain) {
    const chain_case cases[] = {
        {"classic trailer", {base, classic("/Size 4 /Root 1 0 R"), tail(1)}, 1, 0},
        {"trailer /Root without a number gives way to the next",
         {base, classic("/Info << /Root /None >> /Root 3 0 R"), tail(1)}, 3, 0},
        {"trailer /Root 0 counts", {base, classic("/Root 0 0 R"), tail(1)}, 0, 0},
        {"single stream section", {base, xref_stream(10, "/Root 2 0 R"), tail(1)}, 2, 0},
        {"stream /Prev loop ends, first /Root kept",
         {base, xref_stream(10, "/Root 1 0 R /Prev " + ref(2)), xref_stream(11, "/Root 3 0 R /Prev " + ref(1)),
          tail(1)},
         1, 0},
        {"first /Root along the chain",
         {base, xref_stream(10, "/Prev " + ref(2)), xref_stream(11, "/Root 2 0 R /Prev " + ref(3)),
          xref_stream(12, "/Root 3 0 R"), tail(1)},
         2, 0},
        {"classic /Root replaces a stream's",
         {base, xref_stream(10, "/Root 3 0 R /Prev " + ref(2)), classic("/Root 1 0 R"), tail(1)}, 1, 0},
        {"classic /Prev is not followed",
         {base, classic("/Root 2 0 R /Encrypt 9 0 R"), classic("/Root 1 0 R /Prev " + ref(1)), tail(2)}, 1, 0},
        {"encrypt in a later stream section",
         {base, xref_stream(10, "/Root 1 0 R /Prev " + ref(2)), xref_stream(11, "/Encrypt 5 0 R"), tail(1)}, 1,
         1},
        {"section that is neither table nor object ends the chain", {base, "junk\n", tail(1)}, -1, 0},
        {"stream header without obj ends the chain", {base, "10 0 R << /Root 1 0 R >>\n", tail(1)}, -1, 0},
        {"header with one number", {base, "10 obj << /Root 2 0 R >>\n", tail(1)}, 2, 0},
        {"no trailer after xref", {base, "xref\n0 1\n0000000000 65535 f \n", tail(1)}, -1, 0},
        {"trailer that is not a dictionary", {base, "xref\ntrailer\n/Root 1 0 R\n", tail(1)}, -1, 0},
        {"/Prev outside the file ends the chain",
         {base, xref_stream(10, "/Prev 99999999 /Root 2 0 R"), tail(1)}, 2, 0},
    };
    for (const auto& c : cases) {
        loaded l(assemble(c.parts));
        ASSERT_EQ(l.ok, !c.encrypted) << c.what;
        if (c.encrypted) continue;
        EXPECT_EQ(l.d.root, c.root) << c.what;
        EXPECT_EQ(l.d.encrypted, 0) << c.what;
    }
}

// Chains of n stream sections, each pointing at the next; only the last
// one carries /Encrypt.  Sixteen sections are read, the seventeenth is not.
TEST(XrefChain, AtMostSixteenStreamSections) {
    for (int n : {15, 16, 17}) {
        std::vector<std::string> parts{base};
        for (int k = 1; k <= n; ++k)
            parts.push_back(xref_stream(9 + k, k < n ? "/Prev " + ref(k + 1) : "/Encrypt 4 0 R"));
        parts.push_back(tail(1));
        loaded l(assemble(parts));
        EXPECT_EQ(l.ok, n <= 16 ? 0 : 1) << n << " sections";
    }
}

TEST(XrefChain, StartxrefValuesOutsideTheFileMeanNoChain) {
    // The trailer names object 2, which is no catalog: with the chain read
    // the document has no pages, without it the /Catalog scan finds 1.
    const std::string body = base + classic("/Root 2 0 R");
    const std::int64_t table = static_cast<std::int64_t>(base.size());
    struct value_case {
        const char* what;
        std::string text;  // after "startxref\n"; "LEN" is the final file length plus the number after it
    } cases[] = {
        {"valid", std::to_string(table)},
        {"negative", "-5"},
        {"not a number", "abc"},
        {"equal to the length", "LEN+0"},
        {"beyond the length", "LEN+1"},
    };
    for (const auto& c : cases) {
        std::string file = body + "startxref\n";
        if (c.text.rfind("LEN", 0) == 0) {
            const std::string head = file;
            file += "0000000000\n%%EOF\n";
            char v[16];
            std::snprintf(v, sizeof v, "%010zu", file.size() + std::stoul(c.text.substr(4)));
            file = head + v + "\n%%EOF\n";
        } else {
            file += c.text + "\n%%EOF\n";
        }
        loaded l(file);
        ASSERT_EQ(l.ok, 1) << c.what;
        const bool valid = c.text == std::to_string(table);
        EXPECT_EQ(l.d.root, valid ? 2 : -1) << c.what;
        EXPECT_EQ(l.d.catalog, valid ? 2 : 1) << c.what;
        EXPECT_EQ(l.d.page_count(), valid ? 0 : 1) << c.what;
    }

    loaded none(base);  // no "startxref" at all
    ASSERT_EQ(none.ok, 1);
    EXPECT_EQ(none.d.root, -1);
    EXPECT_EQ(none.d.page_count(), 1);
}

// Two tables with their own "startxref": the first names /Root 1, the
// second /Root 2.  The window is the last 2048 bytes; the first keyword
// found in it is taken, and the whole file is searched only when the window
// holds none.
TEST(XrefChain, StartxrefWindowIsTheLast2048Bytes) {
    struct window_case {
        std::size_t first_kw_at;  // offset of the first "startxref"
        std::size_t size;         // file size
        bool second;              // true when the second keyword exists
        std::int64_t root;
    } cases[] = {
        {100, 2048, true, 1},    // window from 0: the first in the file
        {2047, 4096, true, 2},   // starts one byte before the window
        {2048, 4096, true, 1},   // starts right at the window
        {100, 5000, false, 1},   // none in the window: whole file
    };
    for (const auto& c : cases) {
        const std::string t1 = "xref\ntrailer\n<< /Root 1 0 R >>\n";
        const std::string t2 = "xref\ntrailer\n<< /Root 2 0 R >>\n";
        std::string file = "%PDF-1.4\n";
        const std::size_t at1 = file.size();
        file += t1;
        file += std::string(c.first_kw_at - file.size() - 1, ' ') + "\n";
        ASSERT_EQ(file.size(), c.first_kw_at);
        char v[32];
        std::snprintf(v, sizeof v, "startxref\n%010zu\n", at1);
        file += v;
        std::string end;
        if (c.second) {
            std::snprintf(v, sizeof v, "startxref\n%010zu\n", c.size - 100);
            end = std::string(v) + "%%EOF\n";
        }
        // The second table sits 100 bytes before the end, its keyword after it.
        std::string pad(c.size - 100 - file.size(), '%');
        pad.back() = '\n';
        file += pad;
        file += t2;
        file += std::string(100 - t2.size() - end.size(), '\n') + end;
        ASSERT_EQ(file.size(), c.size);
        if (!c.second) ASSERT_EQ(file.find("startxref", c.first_kw_at + 1), std::string::npos);
        loaded l(file);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(l.d.root, c.root) << c.first_kw_at << " in " << c.size;
    }
}
