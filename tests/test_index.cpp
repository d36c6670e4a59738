// The object index: the header scan, object extents, object streams, the
// lookup by number and the catalog choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/doc.h"
#include "foundation/mem.h"

using namespace tessary;
using test::loaded;

namespace {

std::string data_of(const doc& d, const obj_entry& e) {
    return std::string(d.bytes().substr(static_cast<std::size_t>(e.data_start),
                                        static_cast<std::size_t>(e.data_end - e.data_start)));
}

std::string text_of(const doc& d, const obj_entry& e, text_end end = text_end::endobj) {
    return std::string(obj_text(d.bytes(), e, end));
}

// The rule every lookup must agree with: the first entry with the number.
const obj_entry* linear_find(const objvec& v, std::int64_t num) {
    for (const obj_entry& e : v.items)
        if (e.num == num) return &e;
    return nullptr;
}

// An uncompressed object stream holding the given objects; the header
// table lists (number, offset) pairs unless one is given.
std::string objstm_body(const std::vector<std::pair<int, std::string>>& objs, const std::string& dict_extra = "",
                        const std::string* header_override = nullptr, const std::string& filter = "",
                        std::string* payload_out = nullptr) {
    std::string header, body;
    for (const auto& [num, text] : objs) {
        header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
        body += text;
    }
    if (header_override) header = *header_override;
    std::string payload = header + body;
    if (payload_out) *payload_out = payload;
    if (filter == "flate") payload = test::zlib_compress(payload, 9);
    return "<< /Type /ObjStm /N " + std::to_string(objs.size()) + " /First " + std::to_string(header.size()) +
           dict_extra + (filter == "flate" ? " /Filter /FlateDecode" : "") + " /Length " +
           std::to_string(payload.size()) + " >>\nstream\n" + payload + "\nendstream";
}

}  // namespace

struct header_case {
    std::string file;
    std::vector<std::pair<std::int64_t, std::int64_t>> want;  // (num, hdr_pos)
};

TEST(HeaderScan, WhatCountsAsAnObjectHeader) {
    const header_case cases[] = {
        {"1 0 obj\n<<>>\nendobj\n", {{1, 0}}},
        {"obj 1 0 obj", {{1, 4}}},                  // "obj" at offset 0 is none
        {"% 1 0 endobj\n", {}},                     // inside "endobj"
        {"% 1 0 % c\nobj\n", {}},                   // split by a comment
        {"% 1 0 objx\n", {}},                       // followed by a letter
        {"% 1 0obj\n", {}},                         // right after a digit
        {"% 1 0 obj>\n", {}},                       // '>' opens nothing
        {"% 0 0 obj\n", {}},                        // number 0
        {"% 5 obj\n", {}},                          // one number only
        {"0 obj\n", {}},                            // generation at offset 0
        {"% 12 345\t\n obj x", {{12, 2}}},
        {"%x4 0 obj\n", {{4, 2}}},                  // any byte before the number
        {"%\n7 0 obj", {{7, 2}}},                   // "obj" as the last three bytes
        // "obj" directly followed by a delimiter (the writer left out the space).
        {"%\n4 0 obj<</Type/Catalog>>endobj", {{4, 2}}},
        {"%\n4 0 obj[1 2]endobj", {{4, 2}}},
        {"%\n4 0 obj(x)endobj", {{4, 2}}},
        {"%\n4 0 obj/Name endobj", {{4, 2}}},
        {"%\n4 0 obj 5 0 obj\n", {{4, 2}, {5, 10}}},
        {"%\n1 0 obj\n(2 0 obj )\nendobj\n", {{1, 2}, {2, 11}}},  // text inside a string counts too
    };
    for (const auto& c : cases) {
        loaded l(c.file);
        ASSERT_EQ(l.ok, 1) << c.file;
        std::vector<std::pair<std::int64_t, std::int64_t>> got;
        for (const auto& e : l.d.objs.items) got.emplace_back(e.num, e.hdr_pos);
        EXPECT_EQ(got, c.want) << c.file;
    }
    // The body starts at the first non-white byte, or at the end of the file.
    loaded at_end("%\n7 0 obj");
    ASSERT_EQ(at_end.d.objs.count(), 1);
    EXPECT_EQ(at_end.d.objs.items[0].body_pos, at_end.d.size);
    loaded tight("%\n4 0 obj<</Type/Catalog/Pages 5 0 R>>endobj 5 0 obj<</Type/Page>>endobj");
    ASSERT_EQ(tight.d.objs.count(), 2);
    EXPECT_EQ(tight.d.objs.items[0].body_pos, 9);
    EXPECT_EQ(tight.d.page_count(), 1);  // such a file lists its pages
}

struct extent_case {
    const char* what;
    std::string body;    // after "5 0 obj\n"
    bool last;           // no object follows
    bool is_stream;
    std::string data;    // the stream data as measured
    bool has_endobj;
    // The data as the full reading measures it: by /Length only where
    // "endstream" follows, else up to "endstream" without the line end
    // before it, found past the next header too (whose object is then
    // inside the data and no object).
    std::string full_data;
};

TEST(ObjectExtents, StreamDataAndEndobj) {
    const extent_case cases[] = {
        {"direct length", "<< /Length 5 >>\nstream\nhello\nendstream\nendobj\n", false, true, "hello", true, "hello"},
        {"shorter length", "<< /Length 3 >>\nstream\nhello\nendstream\nendobj\n", false, true, "hel", true, "hello"},
        {"indirect length", "<< /Length 9 0 R >>\nstream\nhello\nendstream\nendobj\n", false, true, "hello\n",
         true, "hello"},
        {"two numbers are no reference", "<< /Length 5 0 >>\nstream\nhello\nendstream\nendobj\n", false, true,
         "hello", true, "hello"},
        {"length past the next header", "<< /Length 500 >>\nstream\nhello\nendstream\nendobj\n", false, true,
         "hello\n", true, "hello"},
        {"length 0", "<< /Length 0 >>\nstream\nhello\r\nendstream\nendobj\n", false, true, "hello\r\n", true, "hello"},
        {"negative length", "<< /Length -5 >>\nstream\nhello\nendstream\nendobj\n", false, true, "hello\n", true,
         "hello"},
        {"no length", "<< /Filter /X >>\nstream\nhello\nendstream\nendobj\n", false, true, "hello\n", true, "hello"},
        {"/Length1 is another key", "<< /Length1 5 >>\nstream\nhello\nendstream\nendobj\n", false, true,
         "hello\n", true, "hello"},
        {"spaces then CR LF", "<< /Length 5 >>\nstream  \r\nhello\nendstream\nendobj\n", false, true, "hello",
         true, "hello"},
        {"lone CR", "<< /Length 5 >>\nstream\rhello\nendstream\nendobj\n", false, true, "hello", true, "hello"},
        {"data right after the keyword", "<< /Length 5 >>stream<<<<<\nendstream\nendobj\n", false, true, "<<<<<",
         true, "<<<<<"},
        {"spaces then data", "<< /Length 5 >>\nstream  abc\nendstream\nendobj\n", false, true, "  abc", true,
         "  abc"},
        {"nothing closes it", "<< /Filter /X >>\nstream\nabc\n", false, true, "abc\n", false,
         "abc\n6 0 obj\n<< /Length 3 >>\nstream\nxyz"},
        {"nothing closes it, last object", "<< /Filter /X >>\nstream\nabc\n", true, true, "abc\n", false, "abc"},
        {"length to the end of the file", "<< /Length 4 >>\nstream\nabc\n", true, true, "abc\n", false, "abc"},
        {"no stream", "<< /A (stream) >>\nendobj\n", false, false, "", true, ""},
        {"not a dictionary", "[1 2 3]\nendobj\n", false, false, "", true, ""},
        {"dictionary never closed", "<< /A 1\nendobj\n", false, false, "", true, ""},
    };
    const std::string head = "%PDF-1.4\n5 0 obj\n";
    const std::string next = "6 0 obj\n<< /Length 3 >>\nstream\nxyz\nendstream\nendobj\n";
    reading revisions;
    revisions.revisions = true;
    for (const auto& c : cases) {
        for (const reading& how : {reading::basic(), revisions}) {
            const bool full = how.revisions;
            SCOPED_TRACE(std::string(c.what) + (full ? " (full)" : " (basic)"));
            const std::string file = head + c.body + (c.last ? "" : next);
            loaded l(file, how);
            ASSERT_EQ(l.ok, 1);
            // The next object stays unless the full reading found its header
            // inside this one's data.
            const bool swallowed = full && c.full_data.find("6 0 obj") != std::string::npos;
            ASSERT_EQ(l.d.objs.count(), c.last || swallowed ? 1 : 2);
            const obj_entry& e = l.d.objs.items[0];
            EXPECT_EQ(e.body_pos, static_cast<std::int64_t>(head.size()));
            EXPECT_EQ(e.is_stream, c.is_stream ? 1 : 0);
            if (c.is_stream) {
                EXPECT_EQ(e.stream_pos, static_cast<std::int64_t>(file.find("stream", head.size())));
                EXPECT_EQ(data_of(l.d, e), full ? c.full_data : c.data);
            } else {
                EXPECT_EQ(e.stream_pos, -1);
                EXPECT_EQ(e.data_start, 0);
                EXPECT_EQ(e.data_end, 0);
            }
            const std::size_t endobj = file.find("endobj", head.size());
            EXPECT_EQ(e.endobj_pos, c.has_endobj || swallowed ? static_cast<std::int64_t>(endobj) : -1);
            if (!c.last && !swallowed) EXPECT_EQ(data_of(l.d, l.d.objs.items[1]), "xyz");
        }
    }
}

TEST(ObjectIndex, CrossReferenceDataPlaysNoPart) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] >>");
    b.add("<< /Type /Page /Contents 4 0 R >>");
    b.add_stream("", "BT ET");
    const std::string good = b.bytes();
    std::string wrong = good;
    for (std::size_t p = wrong.find("0000000"); p != std::string::npos; p = wrong.find("0000000", p + 1))
        wrong[p + 6] = '7';
    const std::string none = good.substr(0, good.find("xref"));
    loaded a(good), w(wrong), n(none);
    ASSERT_TRUE(a.ok && w.ok && n.ok);
    ASSERT_EQ(a.d.objs.count(), 4);
    for (const loaded* o : {&w, &n}) {
        ASSERT_EQ(o->d.objs.count(), a.d.objs.count());
        for (int i = 0; i < a.d.objs.count(); ++i) {
            const obj_entry &x = a.d.objs.items[i], &y = o->d.objs.items[i];
            EXPECT_EQ(std::tie(x.num, x.hdr_pos, x.body_pos, x.stream_pos, x.data_start, x.data_end, x.endobj_pos,
                               x.is_stream, x.in_objstm),
                      std::tie(y.num, y.hdr_pos, y.body_pos, y.stream_pos, y.data_start, y.data_end, y.endobj_pos,
                               y.is_stream, y.in_objstm));
        }
        EXPECT_EQ(o->d.page_count(), 1);
    }
}

struct objstm_case {
    const char* what;
    std::string body;  // object 7, in a file that also holds 1 (catalog)
    std::vector<std::pair<std::int64_t, std::string>> want;  // entries after the file objects
};

TEST(ObjectStreams, PackedObjectsAreAppended) {
    const std::vector<std::pair<int, std::string>> two = {{10, "<< /A 1 >>\n"}, {11, "<< /B 2 >>"}};
    const std::string dup = "10 0 11 0 12 11 ";
    const std::string bad = "10 0 11 x ";
    const std::string falling = "10 11 11 0 ";
    const std::string wrap = "10 18446744073709551000 11 0 ";  // the first offset wraps below the data
    const objstm_case cases[] = {
        {"two objects, the last to the end", objstm_body(two), {{10, "<< /A 1 >>\n"}, {11, "<< /B 2 >>"}}},
        {"a second /N is not read", objstm_body(two, " /N 0"), {{10, "<< /A 1 >>\n"}, {11, "<< /B 2 >>"}}},
        {"no /Type but the name elsewhere", "<< /Kind /ObjStm /N 1 /First 5 /Length 9 >>\nstream\n10 0 <<>>\nendstream",
         {{10, "<<>>"}}},
        {"not an object stream", "<< /N 1 /First 5 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"N 0 read first", "<< /Type /ObjStm /N 0 /First 5 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"N 50001", "<< /Type /ObjStm /N 50001 /First 5 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"N 50000 reads pairs that are not there",
         "<< /Type /ObjStm /N 50000 /First 5 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"First beyond the data", "<< /Type /ObjStm /N 1 /First 10 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"First at the end of the data", "<< /Type /ObjStm /N 1 /First 9 /Length 9 >>\nstream\n10 0 <<>>\nendstream",
         {}},
        {"no /First", "<< /Type /ObjStm /N 1 /Length 9 >>\nstream\n10 0 <<>>\nendstream", {}},
        {"same offset twice: the first is empty",
         objstm_body({{10, ""}, {11, "<< /A 1 >>\n"}, {12, "<< /B 2 >>"}}, "", &dup),
         {{11, "<< /A 1 >>\n"}, {12, "<< /B 2 >>"}}},
        {"a bad pair drops the stream", objstm_body(two, "", &bad), {}},
        {"falling offsets", objstm_body(two, "", &falling), {{11, "<< /A 1 >>\n<< /B 2 >>"}}},
        {"offset that wraps", objstm_body(two, "", &wrap), {{11, "<< /A 1 >>\n<< /B 2 >>"}}},
        {"data measured to endstream", "<< /Type /ObjStm /N 1 /First 5 /Length 99 0 R >>\nstream\n10 0 <<>>\nendstream",
         {{10, "<<>>\n"}}},
    };
    for (const auto& c : cases) {
        test::pdf_builder b;
        b.add("<< /Type /Catalog >>");
        b.add(7, c.body);
        loaded l(b.bytes());
        ASSERT_EQ(l.ok, 1) << c.what;
        ASSERT_GE(l.d.objs.count(), 2) << c.what;
        std::vector<std::pair<std::int64_t, std::string>> got;
        for (std::size_t i = 2; i < l.d.objs.items.size(); ++i) {
            const obj_entry& e = l.d.objs.items[i];
            EXPECT_EQ(e.in_objstm, 1);
            EXPECT_EQ(std::tie(e.hdr_pos, e.body_pos, e.stream_pos, e.data_start, e.data_end, e.endobj_pos,
                               e.is_stream),
                      std::make_tuple(0, 0, 0, 0, 0, 0, 0))
                << c.what;
            got.emplace_back(e.num, text_of(l.d, e));
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(ObjectIndex, FirstEntryWinsAndTheTableAgreesWithALinearSearch) {
    // 2 twice in the file (an incremental update), 3 in the file and in an
    // object stream, 12 twice in object streams.
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 20 0 R >>");
    b.add(2, "<< /V (old) >>");
    b.add(3, "<< /V (file) >>");
    b.add(4, objstm_body({{3, "<< /V (packed) >> "}, {12, "<< /V (a) >> "}, {5, "<< /V (five) >> "}}));
    b.add(6, objstm_body({{12, "<< /V (b) >> "}, {1, "<< /V (one) >>"}}));
    b.add(2, "<< /V (new) >>");
    loaded l(b.bytes());
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.objs.count(), 11);
    EXPECT_EQ(l.d.max_objnum, 12);
    for (std::int64_t num = -1; num <= l.d.max_objnum + 1; ++num)
        EXPECT_EQ(objvec_find(l.d.objs, num), linear_find(l.d.objs, num)) << num;
    auto value = [&](std::int64_t num) { return text_of(l.d, *objvec_find(l.d.objs, num)); };
    EXPECT_EQ(value(2), "<< /V (old) >>\n");
    EXPECT_EQ(value(3), "<< /V (file) >>\n");
    EXPECT_EQ(value(5), "<< /V (five) >> ");
    EXPECT_EQ(value(12), "<< /V (a) >> ");
    EXPECT_EQ(value(1).substr(0, 10), "<< /Type /");
}

TEST(Catalog, ChosenFromRootOrByScanning) {
    struct catalog_case {
        const char* what;
        std::string trailer;  // empty: /Root 1 0 R
        std::string catalog;  // object 1
        std::int64_t want_catalog;
        int pages;
    } cases[] = {
        {"root", "", "<< /Type /Catalog /Pages 2 0 R >>", 1, 1},
        {"no /Root: scanned", "<< /Size 4 >>", "<< /Type /Catalog /Pages 2 0 R >>", 1, 1},
        {"no /Root, no /Catalog", "<< /Size 4 >>", "<< /Pages 2 0 R >>", 0, 0},
        {"/Root names a missing object", "<< /Root 9 0 R >>", "<< /Type /Catalog /Pages 2 0 R >>", 9, 0},
        {"/Root 0 is no root", "<< /Root 0 0 R >>", "<< /Type /Catalog /Pages 2 0 R >>", 1, 1},
        {"no /Pages", "", "<< /Type /Catalog /Outlines 2 0 R >>", 1, 0},
        {"/Pages without a reference", "", "<< /Type /Catalog /Pages 2 >>", 1, 0},
        {"/Root to a catalog in an object stream", "<< /Root 10 0 R >>",
         objstm_body({{10, "<< /Type /Catalog /Pages 2 0 R >>"}}), 10, 1},
    };
    for (const auto& c : cases) {
        test::pdf_builder b;
        b.add(c.catalog);
        b.add("<< /Type /Pages /Kids [3 0 R] >>");
        b.add("<< /Type /Page >>");
        if (!c.trailer.empty()) b.trailer(c.trailer);
        loaded l(b.bytes());
        ASSERT_EQ(l.ok, 1) << c.what;
        EXPECT_EQ(l.d.catalog, c.want_catalog) << c.what;
        EXPECT_EQ(l.d.page_count(), c.pages) << c.what;
    }
}

TEST(Catalog, MarksThatCannotBeAllocatedLeaveNoPages) {
    const std::string file = test::simple_pdf({"BT ET"});
    {
        test::temp_dir dir;
        const std::string path = dir.write("t.pdf", file).string();
        doc d;
        {
            alloc_failure seam(1);  // the file buffer, then the visited marks
            ASSERT_EQ(doc_load(path.c_str(), d), 1);
        }
        EXPECT_EQ(d.page_count(), 0);
        EXPECT_EQ(d.catalog, 1);
        doc_free(d);
    }
    // Object numbers far beyond anything a marks array per number could
    // cover (one written inside a stream's data, say) keep the pages.
    for (const char* num : {"9223372036854775807", "99999999999", "4294967296"}) {
        loaded huge(file + num + " 0 obj\n<< >>\nendobj\n");
        ASSERT_EQ(huge.ok, 1);
        EXPECT_EQ(std::to_string(huge.d.max_objnum), num);
        EXPECT_EQ(huge.d.page_count(), 1) << num;
    }
}

// A Flate object stream gets n*10+256 bytes of room first, then four times
// as much when that is too small.  The stream is decoded once, into a block
// that grows as output arrives: it expands whatever its ratio, the arena
// keeps one block no larger than twice what was decoded, and an allocation
// that fails anywhere leaves the stream unexpanded, never half read.
TEST(ObjectStreams, FlateGrowsBeyondItsFirstRoom) {
    struct ratio_case {
        double min_ratio, max_ratio;  // decoded / compressed size wanted
    } cases[] = {{0, 8}, {15, 40}, {60, 150}};
    for (const auto& c : cases) {
        const std::string header = "10 0 11 33 ";
        const std::string objects = "<< /Type /Pages /Kids [11 0 R] >><< /Type /Page >>";
        std::uint32_t seed = 12345;
        std::string noise;
        for (int k = 0; k < 400; ++k) {
            seed = seed * 1103515245u + 12345u;
            noise += static_cast<char>('a' + (seed >> 16) % 26);
        }
        std::string payload, packed;
        for (std::size_t spaces = 0;; spaces += 64) {
            payload = header + objects + noise + std::string(spaces, ' ');
            packed = test::zlib_compress(payload, 9);
            const double ratio = static_cast<double>(payload.size()) / static_cast<double>(packed.size());
            if (ratio >= c.min_ratio && ratio <= c.max_ratio) break;
            ASSERT_LT(ratio, c.max_ratio) << "no filler gives the ratio";
        }
        test::pdf_builder b;
        b.add("<< /Type /Catalog /Pages 10 0 R >>");
        b.add(7, "<< /Type /ObjStm /N 2 /First 11 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                     " >>\nstream\n" + packed + "\nendstream");
        const std::string file = b.bytes();
        const std::string what = "ratio " + std::to_string(c.min_ratio);

        loaded plain(file);
        ASSERT_EQ(plain.ok, 1);
        ASSERT_EQ(plain.d.objs.count(), 4) << what;
        EXPECT_EQ(text_of(plain.d, plain.d.objs.items[3]), payload.substr(header.size() + 33));  // to the end
        EXPECT_EQ(plain.d.page_count(), 1);
        EXPECT_EQ(plain.d.arena.blocks.size(), 1u) << what;

        bool some_failed = false;
        for (int j = 1; j <= 12; ++j) {
            test::temp_dir dir;
            const std::string path = dir.write("t.pdf", file).string();
            doc d;
            {
                alloc_failure seam(j);
                ASSERT_EQ(doc_load(path.c_str(), d), 1);
            }
            const bool expanded = d.objs.count() == 4;
            some_failed |= !expanded;
            if (expanded) EXPECT_EQ(text_of(d, d.objs.items[3]), payload.substr(header.size() + 33)) << what << " " << j;
            EXPECT_LE(d.arena.blocks.size(), 1u) << what << " " << j;
            doc_free(d);
        }
        EXPECT_TRUE(some_failed) << what;
    }
}

// The bytes a load allocates, counted through the allocation seam.
std::uint64_t bytes_allocated_loading(const std::string& file) {
    test::temp_dir dir;
    const std::string path = dir.write("t.pdf", file).string();
    doc d;
    const std::uint64_t before = tessary::g_alloc_bytes;
    EXPECT_EQ(doc_load(path.c_str(), d), 1);
    const std::uint64_t used = tessary::g_alloc_bytes - before;
    doc_free(d);
    return used;
}

// A file of 100 object streams whose data is only a zlib header: each is
// decoded once, in a block of the size its output needs, so the load
// allocates about the file's own size, not 100 rooms of a decoder area.
TEST(ObjectStreams, DamagedStreamsCostLittle) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    for (int k = 0; k < 100; ++k)
        b.add("<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length 2 >>\nstream\nx\x9c\nendstream");
    const std::string file = b.bytes();
    const std::uint64_t used = bytes_allocated_loading(file);
    EXPECT_LT(used, 4 * file.size()) << used << " bytes for a file of " << file.size();
    // A sound stream of the same count costs its output, not its rooms.
    test::pdf_builder sound;
    sound.add("<< /Type /Catalog /Pages 2 0 R >>");
    sound.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string packed = test::zlib_compress("5 0 << /A 1 >>", 9);
    for (int k = 0; k < 100; ++k)
        sound.add("<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                  " >>\nstream\n" + packed + "\nendstream");
    const std::string sound_file = sound.bytes();
    EXPECT_LT(bytes_allocated_loading(sound_file), 4 * sound_file.size());
}

// Data cut short fails in any room, so it is inflated once, into 356 bytes
// (ten bytes of data), and not retried in larger rooms: the page tree's
// marks are the allocation right after that one attempt.
TEST(ObjectStreams, TruncatedFlateIsDecodedOnce) {
    const std::string truncated = test::zlib_compress(std::string(5000, 'x') + "noise", 9).substr(0, 10);
    ASSERT_EQ(truncated.size(), 10u);
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] >>");
    b.add("<< /Type /Page >>");
    b.add("<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length 10 >>\nstream\n" + truncated + "\nendstream");
    const std::string file = b.bytes();
    for (int j : {1, 2, 3}) {
        test::temp_dir dir;
        const std::string path = dir.write("t.pdf", file).string();
        doc d;
        {
            alloc_failure seam(j);
            ASSERT_EQ(doc_load(path.c_str(), d), 1);
        }
        EXPECT_EQ(d.objs.count(), 4);
        EXPECT_TRUE(d.arena.blocks.empty());
        EXPECT_EQ(d.page_count(), j == 2 ? 0 : 1) << "failing allocation " << j;
        doc_free(d);
    }
}
