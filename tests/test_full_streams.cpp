// Streams as the full reading decodes them: filter names abbreviated, a
// /Filter or /DecodeParms that is a reference, predictors after Flate and
// LZW, RunLengthDecode.  The basic reading passes the same streams over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "doc_fixture.h"
#include "support.h"

namespace {

using namespace tessary;

// Builds small PDFs in memory and reads them with reading::all() and reading::basic(), pinning
// down where the two agree and where they part. Helpers encode a content stream, wrap it in a
// document and return the text read back; the tests then move from filters to object streams, the
// page tree, stream ends and LZW. Object numbers matter throughout, since the dictionaries refer
// to each other by number; unless a number is given to add, it follows the order of adding.
const std::string content = "BT /F1 12 Tf 72 700 Td (decoded) Tj ET";

// PNG rows of `columns` bytes, each with the Sub filter (tag 1).
std::string png_sub(const std::string& data, std::size_t columns) {
    std::string out;
    // After its tag a row holds differences from the byte to the left, modulo 256, with 0 standing
    // to the left of the first byte. With 5 columns, "BT /F" becomes 01 42 12 CC 0F 17. The 38
    // bytes of content make eight rows, the last with 3 bytes.
    for (std::size_t at = 0; at < data.size(); at += columns) {
        out += '\x01';
        for (std::size_t k = 0; k < columns && at + k < data.size(); ++k) {
            const unsigned char left = k ? static_cast<unsigned char>(data[at + k - 1]) : 0;
            out += static_cast<char>(static_cast<unsigned char>(data[at + k]) - left);
        }
    }
    return out;
}

using test::ascii_hex;

// RunLength: literal runs of up to 128 bytes, then the end marker.
std::string run_length(const std::string& s) {
    std::string out;
    // Runs are cut at 100 bytes, so the length byte (size minus one) is at most 99 and cannot be
    // mistaken for a repeat run or for the end marker 0x80. The 38 bytes of content give the byte
    // 37, the content itself, then 0x80.
    for (std::size_t at = 0; at < s.size(); at += 100) {
        const std::string part = s.substr(at, 100);
        out += static_cast<char>(part.size() - 1);
        out += part;
    }
    return out + '\x80';
}

// Returns the text of a one-page file whose content is object 4 and whose font is object 5, so
// entries of `extra` become objects 6, 7 and on, the numbers the rows refer to. A file that fails
// to load yields an empty text, and so does a stream that fails to decode, so an empty result
// alone does not tell the two apart.
std::string page_text(const std::string& dict, const std::string& data, const std::vector<std::string>& extra,
                      const reading& how) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    b.add_stream(dict, data);
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const std::string& o : extra) b.add(o);
    test::loaded l(b.bytes());
    page_analysis pa;
    if (l.ok) analyze_page(l.d, 0, pa, how);
    return pa.text;
}

}  // namespace

TEST(FullStreams, FiltersAsTheFormatDefinesThem) {
    const std::string z = test::zlib_compress(content, 9);
    // The row width of 5 must match /Columns 5 in the dictionaries below; with another width the
    // decoder would take data bytes for row tags.
    const std::string predicted = test::zlib_compress(png_sub(content, 5), 9);
    struct row {
        const char* what;
        std::string dict, data;
        std::vector<std::string> extra;  // objects 6 ...
    };
    // Predictors 11, 12 and 15 can share the same data, because with PNG predictors the tag in
    // front of each row selects the filter, not the number in the dictionary. Filters are listed
    // in decoding order: [/AHx /Fl] undoes the hex first and then Flate, hence ascii_hex around
    // the compressed bytes.
    const std::vector<row> rows = {
        {"abbreviated names", "/Filter [/AHx /Fl]", ascii_hex(z), {}},
        {"a /Filter that is a reference", "/Filter 6 0 R", z, {"/FlateDecode"}},
        {"an array of filters that is a reference", "/Filter 6 0 R", ascii_hex(z), {"[/ASCIIHexDecode /FlateDecode]"}},
        {"a PNG predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>", predicted, {}},
        {"/DecodeParms that is a reference", "/Filter /FlateDecode /DecodeParms 6 0 R", predicted,
         {"<< /Predictor 15 /Columns 5 >>"}},
        {"parameters beside each filter", "/Filter [/AHx /Fl] /DecodeParms [null << /Predictor 11 /Columns 5 >>]",
         ascii_hex(predicted), {}},
        {"RunLengthDecode", "/Filter /RunLengthDecode", run_length(content), {}},
        {"RunLength abbreviated, then Flate", "/Filter [/RL /Fl]", run_length(z), {}},
    };
    for (const row& r : rows) {
        // The page text puts a space after a word, hence "decoded " for the single word shown. The
        // basic reading is held just to not giving that text; what it gives instead is left open.
        EXPECT_EQ(page_text(r.dict, r.data, r.extra, reading::all()), "decoded ") << r.what;
        EXPECT_NE(page_text(r.dict, r.data, r.extra, reading::basic()), "decoded ") << r.what;
    }
    // A predictor whose parameters are out of range makes the stream fail.
    EXPECT_EQ(page_text("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 99 >>", predicted, {}, reading::all()),
              "");
}

// Object streams: any number of objects, filtered by any name of Flate.
TEST(FullStreams, ObjectStreamsOfAnySize) {
    struct row {
        const char* what;
        int count;
        const char* filter;
        bool basic_expands;
    };
    const row rows[] = {
        {"60,000 objects", 60000, "/FlateDecode", false},
        {"an abbreviated filter", 3, "/Fl", false},
        {"a plain one", 3, "/FlateDecode", true},
    };
    for (const row& r : rows) {
        // Objects 10 (the page tree), 11 (the page) and then empty
        // dictionaries, all in stream 5.
        std::string head, body;
        std::vector<std::string> objects = {"<< /Type /Pages /Kids [11 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 10 0 R /Contents 6 0 R >>"};
        while (static_cast<int>(objects.size()) < r.count) objects.push_back("<< >>");
        // The header lists pairs of object number and offset into the body. The first object is 42
        // characters plus a separating space, the second 48 plus one, so the header begins "10 0
        // 11 43 12 92 ". The offset has to be taken before the object is appended.
        for (std::size_t k = 0; k < objects.size(); ++k) {
            head += std::to_string(10 + k) + " " + std::to_string(body.size()) + " ";
            body += objects[k] + " ";
        }
        const std::string data = test::zlib_compress(head + body, 9);
        test::pdf_builder b;
        b.add("<< /Type /Catalog /Pages 10 0 R >>");
        // /First is the length of the header, the point from which the offsets count, while
        // /Length is the size after compression. Giving 5, 6 and 7 explicitly keeps these objects
        // clear of the packed ones, which begin at 10.
        b.add(5, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(head.size()) +
                     " /Filter " + r.filter + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                     "\nendstream");
        b.add(6, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        b.add(7, "<< >>");
        for (const bool full : {true, false}) {
            test::temp_dir dir;
            const std::string path = dir.write("t.pdf", b.bytes()).string();
            doc d;
            ASSERT_EQ(doc_load(path.c_str(), d, full ? reading::all() : reading::basic()), 1) << r.what;
            // The page tree lives inside the object stream, so a reading that does not expand the
            // stream still loads the file but finds no page. The condition groups as (full ||
            // r.basic_expands) ? 1 : 0.
            EXPECT_EQ(d.page_count(), full || r.basic_expands ? 1 : 0) << r.what << (full ? " full" : " basic");
            // The last packed object is 60,009 in the largest row and 12 in the others; finding it
            // shows that expansion did not stop part of the way.
            if (full) EXPECT_NE(objvec_find(d.objs, 10 + r.count - 1), nullptr) << r.what;
            doc_free(d);
        }
    }
}

// The page tree read as values: references followed wherever a value is
// needed, a page listed twice counted twice, a loop still cut.
TEST(FullPageTree, ValuesThatAreReferences) {
    struct want {
        std::size_t pages;
        double w, h;
        int rotation;
        std::vector<std::int64_t> contents;  // of the first page
    };
    struct row {
        const char* what;
        std::vector<std::string> objects;  // 1 the catalog, 2 the root node, then the rest
        want full, basic;
    };
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // In the second row objects 4, 5 and 6 hold 90, 400 and 300, so the full reading gets a 400 by
    // 300 page turned by 90, while the basic one takes the object number 4 for the rotation. Pages
    // without a /MediaBox come out as 612 by 792. In the last row node 2 lists itself between two
    // mentions of page 3: the full reading counts 2 pages, the basic one 1.
    const std::vector<row> rows = {
        {"/Contents naming an array",
         {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
          "[5 0 R 6 0 R]"},
         {1, 612, 792, 0, {5, 6}},
         {1, 612, 792, 0, {4}}},
        {"/Rotate and /MediaBox numbers as references",
         {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 4 0 R >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 5 0 R 6 0 R] >>", "90", "400", "300"},
         {1, 400, 300, 90, {}},
         {1, 5, 0, 4, {}}},  // the basic reading takes the numbers it sees: 0 0 5 0
        {"/Kids as a reference",
         {catalog, "<< /Type /Pages /Kids 4 0 R /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>", "[3 0 R]"},
         {1, 612, 792, 0, {}},
         {0, 0, 0, 0, {}}},
        {"a page listed twice, and a node listing itself",
         {catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R 3 0 R] /Count 2 >>", "<< /Type /Page /Parent 2 0 R >>"},
         {2, 612, 792, 0, {}},
         {1, 612, 792, 0, {}}},
    };
    for (const row& r : rows) {
        test::pdf_builder b;
        for (const std::string& o : r.objects) b.add(o);
        for (const bool full : {true, false}) {
            const want& w = full ? r.full : r.basic;
            test::temp_dir dir;
            const std::string path = dir.write("t.pdf", b.bytes()).string();
            doc d;
            ASSERT_EQ(doc_load(path.c_str(), d, full ? reading::all() : reading::basic()), 1) << r.what;
            const std::string what = std::string(r.what) + (full ? " full" : " basic");
            ASSERT_EQ(d.pages.size(), w.pages) << what;
            // The /Kids row expects no pages from the basic reading, so pages[0] may be read only
            // behind this check; the ASSERT above has already ended the test if the count is
            // wrong.
            if (w.pages > 0) {
                EXPECT_EQ(d.pages[0].box_w, w.w) << what;
                EXPECT_EQ(d.pages[0].box_h, w.h) << what;
                EXPECT_EQ(d.pages[0].rotation, w.rotation) << what;
                EXPECT_EQ(d.pages[0].content_refs, w.contents) << what;
            }
            doc_free(d);
        }
    }
}

// Where a stream's data ends: by /Length, direct or indirect, when
// "endstream" follows it; else at "endstream", without the line end before
// it.  Text inside a stream is no object, and a comment after "obj" hides
// nothing.
TEST(FullStreams, StreamExtents) {
    const std::string data = "BT /F1 12 Tf 72 700 Td (decoded) Tj ET";
    struct row {
        const char* what;
        std::string object4;               // the content stream, object 4
        std::vector<std::string> extra;    // objects 6 ...
        std::string full_content, basic_content;
    };
    // The data is 38 bytes long. In the header row the false object adds 31 more, so object 6 says
    // 69 and the length reaches exactly to the line end before "endstream". With a /Length of 12
    // the basic reading stops after "BT /F1 12 Tf"; the full one finds no "endstream" at that
    // point and goes on to the real one.
    const std::vector<row> rows = {
        {"an indirect /Length", "<< /Length 6 0 R >>\nstream\n" + data + "\nendstream", {std::to_string(data.size())},
         data, data + "\n"},
        {"a /Length of 0", "<< /Length 0 >>\nstream\n" + data + "\r\nendstream", {}, data, data + "\r\n"},
        {"a /Length that is too short", "<< /Length 12 >>\nstream\n" + data + "\nendstream", {}, data,
         data.substr(0, 12)},
        {"an object header inside the data",
         "<< /Length 6 0 R >>\nstream\n" + data + "\n7 0 obj (not an object) endobj\nendstream",
         {std::to_string(data.size() + 31), "(the real seven)"}, data + "\n7 0 obj (not an object) endobj",
         data + "\n"},  // the basic reading ends the stream at the header it took for an object
        {"a comment after obj", "%a comment\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                                    "\nendstream",
         {}, data, ""},
    };
    for (const row& r : rows) {
        test::pdf_builder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
        b.add(r.object4);
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (const std::string& o : r.extra) b.add(o);
        for (const bool full : {true, false}) {
            test::temp_dir dir;
            const std::string path = dir.write("t.pdf", b.bytes()).string();
            doc d;
            ASSERT_EQ(doc_load(path.c_str(), d, full ? reading::all() : reading::basic()), 1) << r.what;
            page_content c;
            page_content_get(d, 0, c, full ? reading::all() : reading::basic());
            EXPECT_EQ(std::string(c.bytes.view()), full ? r.full_content : r.basic_content)
                << r.what << (full ? " full" : " basic");
            if (full && std::string(r.what) == "an object header inside the data") {
                // The number 7 appears twice in this file: inside the stream's data and as the
                // second extra object. The lookup has to give the latter, whose text is the 16
                // characters compared here.
                const obj_entry* seven = objvec_find(d.objs, 7);
                ASSERT_NE(seven, nullptr);
                EXPECT_EQ(obj_text(d.bytes(), *seven, text_end::endobj).substr(0, 16), "(the real seven)");
            }
            doc_free(d);
        }
    }
}

// LZW's /EarlyChange 0: long enough content that the code widths grow,
// encoded with the late change, reads in the full reading.
TEST(FullStreams, LzwLateChange) {
    std::string long_content;
    // The numbers change from line to line, so the encoder keeps learning new strings and its
    // codes outgrow 9 bits. Early and late change differ in when the width grows, so content short
    // enough to stay at 9 bits would not tell them apart.
    for (int k = 0; long_content.size() < 6000; ++k)
        long_content += "BT /F1 12 Tf " + std::to_string(72 + k % 50) + " " + std::to_string(700 - k % 40) + " Td (w" +
                        std::to_string(k) + ") Tj ET\n";
    const std::string late = test::lzw_encode(long_content, true, true, nullptr, false);
    const std::string early = test::lzw_encode(long_content, true, true, nullptr, true);
    auto content_of = [&](const std::string& dict, const std::string& data, const reading& how) {
        test::pdf_builder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
        b.add_stream(dict, data);
        test::loaded l(b.bytes());
        page_content c;
        page_content_get(l.d, 0, c, how);
        return std::string(c.bytes.view());
    };
    EXPECT_EQ(content_of("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", late, reading::all()), long_content);
    // Without /DecodeParms the early change applies, the same as /EarlyChange 1 in the next check,
    // so both read the `early` encoding.
    EXPECT_EQ(content_of("/Filter /LZWDecode", early, reading::all()), long_content);
    EXPECT_EQ(content_of("/Filter /LZWDecode /DecodeParms << /EarlyChange 1 >>", early, reading::all()), long_content);
    EXPECT_NE(content_of("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", late, reading::basic()), long_content);
}
