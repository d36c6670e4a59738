// The stream filter chain and page content assembly, over object entries
// filled by hand for a small file text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decode.h"
#include "document/content.h"
#include "decode/lzw.h"
#include "foundation/mem.h"
#include "doc_fixture.h"
#include "support.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

// A file text of stream objects with their index entries.
struct file_builder {
    std::string file = "%PDF-1.4\n";
    objvec objs;

    // "N 0 obj\n<<dict>>\nstream\n" data "\nendstream\nendobj\n"
    const obj_entry& stream(std::int64_t num, const std::string& dict, const std::string& data) {
        obj_entry e;
        e.num = num;
        e.hdr_pos = static_cast<std::int64_t>(file.size());
        file += std::to_string(num) + " 0 obj\n";
        e.body_pos = static_cast<std::int64_t>(file.size());
        file += "<<" + dict + ">>\n";
        e.stream_pos = static_cast<std::int64_t>(file.size());
        file += "stream\n";
        e.data_start = static_cast<std::int64_t>(file.size());
        file += data;
        e.data_end = static_cast<std::int64_t>(file.size());
        file += "\nendstream\n";
        e.endobj_pos = static_cast<std::int64_t>(file.size());
        file += "endobj\n";
        e.is_stream = 1;
        objvec_push(objs, e);
        return objs.items.back();
    }
};

struct decoded {
    std::int32_t rc;
    std::string out;
};

decoded decode(const std::string& dict, const std::string& data) {
    file_builder f;
    const obj_entry e = f.stream(1, dict, data);
    buf out;
    std::int32_t rc = decode_stream(f.file, e, out);
    return {rc, std::string(out.view())};
}

using test::ascii_hex;

const std::string hello = "BT /F1 12 Tf (Hello) Tj ET";
const std::string lzw_nine = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01"s;

}  // namespace

TEST(DecodeStream, FilterChains) {
    const std::string z = test::zlib_compress(hello);
    const std::string zz = test::zlib_compress(ascii_hex(hello));
    const std::string predicted = "\x02" "abcd" "\x02\x00\x00\x00\x00"s;
    std::string cut = z.substr(0, z.size() / 2);
    struct chain_case {
        const char* what;
        std::string dict, data;
        std::int32_t rc;
        std::string out;
    };
    const chain_case cases[] = {
        {"no filter", "/Length 26", hello, 1, hello},
        {"FlateDecode", "/Length 5 /Filter /FlateDecode", z, 1, hello},
        {"no space before the name", "/Filter/FlateDecode", z, 1, hello},
        {"an array of one", "/Filter [ /FlateDecode ]", z, 1, hello},
        {"hex first, then Flate", "/Filter [/ASCIIHexDecode /FlateDecode]", ascii_hex(z), 1, hello},
        {"Flate first, then hex", "/Filter[/FlateDecode/ASCIIHexDecode]", zz, 1, hello},
        {"DCTDecode is passed over", "/Filter /DCTDecode", "\xff\xd8\xff\xe0"s, 1, "\xff\xd8\xff\xe0"s},
        {"ASCII85 then DCT", "/Filter [/ASCII85Decode /DCTDecode]", "87cURD]j7BEbo7~>", 1, "Hello world"},
        {"an abbreviation is passed over", "/Filter /Fl", z, 1, z},
        {"names are case-sensitive", "/Filter /flatedecode", z, 1, z},
        {"predictor bytes stay", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>",
         test::zlib_compress(predicted), 1, predicted},
        {"LZWDecode", "/Filter /LZWDecode", lzw_nine, 1, "\x2d\x2d\x2d\x2d\x2d\x41\x2d\x2d\x2d\x42"s},
        {"truncated Flate gives nothing", "/Filter /FlateDecode", cut, 0, ""},
        {"Flate with a bad header", "/Filter /FlateDecode", hello, 0, ""},
        {"a damaged Flate stream keeps its first block",
         "/Filter /FlateDecode", "\x78\x9c\x00\x03\x00\xfc\xff" "abc" "\x07"s, 1, "abc"},
        {"decodes to no bytes", "/Filter /FlateDecode", test::zlib_compress(""), 1, ""},
        {"a reference is no filter", "/Filter 5 0 R", z, 1, z},
        {"a number is no filter", "/Filter 12", z, 1, z},
        {"/Filter with nothing after it", "/Filter", "41>", 1, "41>"},
        {"/Filter in the data is not read", "/Length 3", "/Filter /ASCIIHexDecode 41>", 1,
         "/Filter /ASCIIHexDecode 41>"},
        {"/Filters is another key", "/Filters /ASCIIHexDecode", "41>", 1, "41>"},
        // The names are kept as one text of at most 223 characters, each
        // name followed by a space.
        {"names filling 223 characters", "/Filter [/" + std::string(207, 'X') + " /ASCIIHexDecode]", "41>", 1, "A"},
        {"names over 223 characters", "/Filter [/" + std::string(208, 'X') + " /ASCIIHexDecode]", "41>", 1, "41>"},
        {"a name left out, the next kept",
         "/Filter [/" + std::string(200, 'X') + " /ASCIIHexDecode /A85]", "41>", 1, "A"},
        {"a single name of 222 bytes", "/Filter /" + std::string(222, 'X'), "41>", 1, "41>"},
        {"a single name over 222 bytes", "/Filter /" + std::string(223, 'X'), "41>", 1, "41>"},
        {"name bytes + - _", "/Filter [/A-b_c+1/ASCIIHexDecode]", "41>", 1, "A"},
    };
    for (const auto& c : cases) {
        decoded d = decode(c.dict, c.data);
        EXPECT_EQ(d.rc, c.rc) << c.what;
        EXPECT_EQ(d.out, c.out) << c.what;
    }
}

TEST(DecodeStream, TextEncodings) {
    struct text_case {
        const char* filter;
        std::string in, out;
    };
    const text_case cases[] = {
        {"ASCIIHexDecode", "48656C6C6F>", "Hello"},
        {"ASCIIHexDecode", "4 8\n6 5", "\x48\x65"},
        {"ASCIIHexDecode", "486>", "\x48\x60"},
        {"ASCIIHexDecode", "48>65", "\x48"},  // bytes after the first > are ignored
        {"ASCIIHexDecode", "4g8x6:5", "\x48\x65"},  // any non-digit is ignored
        {"ASCIIHexDecode", "6c6C", "ll"},
        {"ASCIIHexDecode", ">", ""},
        {"ASCII85Decode", "87cURD]j7BEbo7~>", "Hello world"},
        {"ASCII85Decode", "87cUR D]j7B\nEbo7", "Hello world"},  // no end marker needed
        {"ASCII85Decode", "z~>", "\0\0\0\0"s},
        {"ASCII85Decode", "87~>", "\x48"},
        {"ASCII85Decode", "8~>", ""},        // a single pending digit is dropped
        {"ASCII85Decode", "87czUR~>", "Hell"},   // z inside a group is ignored
        {"ASCII85Decode", "zz", "\0\0\0\0\0\0\0\0"s},  // grows past n * 5 / 4 + 16
        {"ASCII85Decode", "uuuuu", "\x08\x78\x0e\xc4"s},  // 85^5 - 1 wraps modulo 2^32
        // There is no opening marker: the "~" of a leading "<~" ends the data.
        {"ASCII85Decode", "<~87cURD]j7BEbo7~>", ""},
    };
    for (const auto& c : cases) {
        decoded d = decode("/Filter /" + std::string(c.filter), c.in);
        EXPECT_EQ(d.rc, 1) << c.filter << " " << c.in;
        EXPECT_EQ(d.out, c.out) << c.filter << " " << c.in;
    }
    // Many "z" need the area doubled several times.
    decoded d = decode("/Filter /ASCII85Decode", std::string(1000, 'z'));
    EXPECT_EQ(d.out, std::string(4000, '\0'));
}

// Flate and LZW get fixed areas from the input length; output that does
// not fit makes the stream fail.  The sweeps cross each boundary.
// The first area of a Flate stream is (n + 64) * 16 bytes and of an LZW
// stream n * 8 + 1024; output that does not fit is decoded again in larger
// areas, so every stream here decodes, those that compress better than the
// first area allows included.  Cut short, the same streams fail.
TEST(DecodeStream, AreasGrowWhenFull) {
    int fit = 0, misfit = 0;
    // `in` decodes to `out` zero bytes; `area` is the first area.
    auto expect = [&](const char* dict, const std::string& in, std::size_t out, std::size_t area) {
        const bool fits = out <= area;
        decoded d = decode(dict, in);
        EXPECT_EQ(d.rc, 1) << dict << " to " << out;
        EXPECT_EQ(d.out, std::string(out, '\0')) << dict << " to " << out;
        (fits ? fit : misfit)++;
    };
    for (std::size_t len = 1000; len <= 4000; len += 7) {
        const std::string z = test::zlib_compress(std::string(len, '\0'), 9);
        expect("/Filter /FlateDecode", z, len, (z.size() + 64) * 16);
        // A damaged stream is not helped by more room.
        EXPECT_EQ(decode("/Filter /FlateDecode", z.substr(0, z.size() - 6)).rc, 0) << len;
    }
    EXPECT_GT(fit, 0);
    EXPECT_GT(misfit, 0);
    // 17:1 and far beyond: 4 MB of zeros compress about 1000:1.
    const std::string big = test::zlib_compress(std::string(4 << 20, '\0'), 9);
    EXPECT_EQ(decode("/Filter /FlateDecode", big).out.size(), std::size_t{4} << 20);

    // LZW codes 0, 258, 259, ... spell zero runs of 1, 2, 3, ... bytes.
    fit = misfit = 0;
    for (int m = 1; m <= 254; ++m) {
        std::string in((9 * (m + 1) + 7) / 8, '\0');
        std::size_t bit = 18;  // after the clear code 256 and code 0 (all zero bits)
        in[0] = '\x80';
        for (int k = 2; k <= m; ++k, bit += 9)
            for (int i = 0; i < 9; ++i)
                if (((256 + k) >> (8 - i)) & 1)
                    in[(bit + i) / 8] = static_cast<char>(in[(bit + i) / 8] | (0x80 >> ((bit + i) % 8)));
        expect("/Filter /LZWDecode", in, static_cast<std::size_t>(m) * (m + 1) / 2, in.size() * 8 + 1024);
    }
    EXPECT_GT(fit, 0);
    EXPECT_GT(misfit, 0);
}

// Output areas decide when decoding fails, not what is allocated: a block
// grows as output arrives.  A damaged stream of 1 MB that fails after most
// of its output, and a small sound one, ask for a few times their output,
// where a full area would be 16 times their data.
TEST(DecodeStream, MemoryFollowsTheOutput) {
    std::string noise(1 << 20, '\0');
    std::uint32_t seed = 99;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::string z = test::zlib_compress(noise, 6);
    struct row {
        const char* what;
        std::string data;
        int rc;
        std::uint64_t at_most;  // bytes asked for through the seam
    };
    const row rows[] = {
        {"damaged 1 MB", z.substr(0, z.size() - 1000), 0, 5 * noise.size()},
        {"sound 1 MB", z, 1, 5 * noise.size() + 8192},
        {"sound 1 KB", test::zlib_compress(noise.substr(0, 1000), 6), 1, 8 * 1024},
    };
    for (const row& r : rows) {
        file_builder f;
        const obj_entry e = f.stream(1, "/Filter /FlateDecode", r.data);
        buf out;
        const std::uint64_t before = g_alloc_bytes;
        EXPECT_EQ(decode_stream(f.file, e, out), r.rc) << r.what;
        EXPECT_LT(g_alloc_bytes - before, r.at_most) << r.what;
        EXPECT_LT(r.at_most, 16 * r.data.size()) << r.what;  // less than one full area
    }
}

TEST(DecodeStream, WhatCannotBeDecoded) {
    file_builder f;
    obj_entry e = f.stream(1, "/Length 5", "hello");
    buf out;

    obj_entry not_stream = e;
    not_stream.is_stream = 0;
    EXPECT_EQ(decode_stream(f.file, not_stream, out), 0);
    EXPECT_EQ(out.data, nullptr);  // left as it came

    obj_entry empty = e;
    empty.data_end = empty.data_start;
    EXPECT_EQ(decode_stream(f.file, empty, out), 0);
    EXPECT_EQ(out.data, nullptr);

    obj_entry outside = e;
    outside.data_end = static_cast<std::int64_t>(f.file.size()) + 1;
    EXPECT_EQ(decode_stream(f.file, outside, out), 0);
    EXPECT_EQ(out.data, nullptr);

    // No "stream" keyword recorded: the dictionary reaches to the end of the file.
    obj_entry no_kw = f.stream(2, "/Filter /ASCIIHexDecode", "41>");
    no_kw.stream_pos = -1;
    EXPECT_EQ(decode_stream(f.file, no_kw, out), 1);
    EXPECT_EQ(out.view(), "A");
    EXPECT_EQ(out.cap, 4096u);
}

// A block that cannot be allocated makes the stream fail.
TEST(DecodeStream, AllocationFailure) {
    file_builder f;
    const obj_entry flate = f.stream(1, "/Filter /FlateDecode", test::zlib_compress(hello));
    const obj_entry lzw = f.stream(2, "/Filter /LZWDecode", lzw_nine);
    const obj_entry a85 = f.stream(3, "/Filter /ASCII85Decode", std::string(100, 'z'));
    struct alloc_case {
        const char* what;
        const obj_entry& e;
        long successes;
    };
    const alloc_case cases[] = {
        {"Flate area", flate, 1},
        {"LZW area", lzw, 1},
        {"LZW scratch block", lzw, 2},
        {"ASCII85 area", a85, 1},
        {"ASCII85 growth", a85, 2},
    };
    for (const auto& c : cases) {
        buf out;
        {
            alloc_failure fail(c.successes);
            EXPECT_EQ(decode_stream(f.file, c.e, out), 0) << c.what;
        }
        buf again;
        EXPECT_EQ(decode_stream(f.file, c.e, again), 1) << c.what;
    }
}

namespace {

struct page_result {
    std::int32_t rc;
    std::string out;
    bool terminated;
};

page_result content(const file_builder& f, std::vector<std::int64_t> refs) {
    page p;
    p.content_refs = std::move(refs);
    buf out;
    std::int32_t rc = get_page_content(f.file, f.objs, p, out);
    return {rc, std::string(out.view()), out.data != nullptr && out.data[out.len] == '\0'};
}

}  // namespace

TEST(PageContent, StreamsJoinedWithOneSpace) {
    file_builder f;
    f.stream(4, "/Length 1", "q");
    f.stream(5, "/Length 1", "Q");
    f.stream(6, "/Filter /FlateDecode", "\x78\x9c");  // cannot be decoded
    f.stream(7, "/Filter /FlateDecode", test::zlib_compress(""));  // decodes to nothing
    f.stream(8, "/Filter /FlateDecode", test::zlib_compress("0 0 m"));
    f.stream(4, "/Length 3", "dup");  // a second object 4: the first one is read
    objvec_index(f.objs);
    struct page_case {
        const char* what;
        std::vector<std::int64_t> refs;
        std::int32_t rc;
        std::string out;
    };
    const page_case cases[] = {
        {"two streams", {4, 5}, 1, "q Q"},
        {"the first missing", {9, 5}, 1, "Q"},
        {"the first undecodable", {6, 5}, 1, "Q"},
        {"undecodable in the middle", {4, 6, 5}, 1, "q Q"},
        {"decoded to nothing still takes its space", {4, 7, 5}, 1, "q  Q"},
        {"a compressed stream", {5, 8}, 1, "Q 0 0 m"},
        {"the same stream twice", {5, 5}, 1, "Q Q"},
        {"none found", {9, 10}, 0, ""},
        {"all undecodable", {6}, 0, ""},
        {"no content references", {}, 0, ""},
    };
    for (const auto& c : cases) {
        page_result r = content(f, c.refs);
        EXPECT_EQ(r.rc, c.rc) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_TRUE(r.terminated) << c.what;
    }
}

// LZW streams made by a real encoder (Ghostscript's LZWEncode filter, see
// fixtures/decode/make_lzw.sh) decode to their input, also as the content
// of a loaded page, and qpdf reads the same bytes from that file.
TEST(LzwRealEncoder, GhostscriptStreams) {
    struct real_case {
        const char* lzw;
        std::string plain;
    };
    const real_case cases[] = {
        {"decode/content.lzw", test::read_file(test::fixture("decode/content.txt"))},
        {"decode/noise.lzw", test::read_file(test::fixture("decode/noise.bin"))},
        {"decode/zeros.lzw", std::string(100000, '\0')},
    };
    const bool qpdf = test::have_tool("qpdf");
    for (const auto& c : cases) {
        const std::string lzw = test::read_file(test::fixture(c.lzw));
        ASSERT_FALSE(lzw.empty()) << c.lzw;
        std::vector<std::uint8_t> area(c.plain.size());
        std::uint64_t len = 0;
        ASSERT_EQ(lzw_decompress(reinterpret_cast<const std::uint8_t*>(lzw.data()), lzw.size(), area.data(),
                                 area.size(), &len),
                  0)
            << c.lzw;
        EXPECT_TRUE(std::string(area.begin(), area.end()) == c.plain) << c.lzw;

        // Through the chain the first area is n * 8 + 1024 bytes: the zero
        // runs do not fit in it and are decoded in a larger one, as qpdf
        // decodes them.
        decoded d = decode("/Filter /LZWDecode", lzw);
        EXPECT_EQ(d.rc, 1) << c.lzw;
        EXPECT_TRUE(d.out == c.plain) << c.lzw;

        // The same stream as the content of a loaded page.
        test::pdf_builder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        b.add_stream("/Filter /LZWDecode", lzw);
        test::loaded l(b.bytes());
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.page_count(), 1);
        buf content;
        EXPECT_EQ(get_page_content(l.d.bytes(), l.d.objs, l.d.pages[0], content), 1) << c.lzw;
        EXPECT_TRUE(content.view() == c.plain) << c.lzw;

        if (!qpdf) continue;
        test::run_result r = test::run("qpdf --show-object=4 --filtered-stream-data '" + l.path + "'");
        EXPECT_EQ(r.status, 0) << c.lzw;
        EXPECT_TRUE(r.out == c.plain) << c.lzw << ": qpdf reads " << r.out.size() << " bytes";
    }
    if (!qpdf) GTEST_SKIP() << "skipped: qpdf not installed";
}

// Files of real producers (fixtures/decode/make_pdfs.sh), loaded by the
// library: every page's content is what qpdf reads from its content
// streams, joined with one space.
TEST(PageContent, RealProducersMatchQpdf) {
    struct real_file {
        const char* name;
        std::int32_t pages;
        const char* marker;  // text of page 2's content
    };
    const real_file files[] = {
        {"decode/reportlab.pdf", 3, "(Page 2 line 1: reportlab content stream) Tj"},
        {"decode/ghostscript.pdf", 2, "(Ghostscript page 2)Tj"},
        {"decode/plain.pdf", 2, "(Ghostscript page 2)Tj"},
    };
    const bool qpdf = test::have_tool("qpdf");
    for (const auto& f : files) {
        const auto path = test::fixture(f.name);
        test::loaded l(test::read_file(path));
        ASSERT_EQ(l.ok, 1) << f.name;
        ASSERT_EQ(l.d.page_count(), f.pages) << f.name;
        for (std::int32_t i = 0; i < l.d.page_count(); ++i) {
            const page& p = l.d.pages[static_cast<std::size_t>(i)];
            buf out;
            EXPECT_EQ(get_page_content(l.d.bytes(), l.d.objs, p, out), 1) << f.name << " page " << i + 1;
            if (i == 1) EXPECT_NE(out.view().find(f.marker), std::string_view::npos) << f.name;
            if (!qpdf) continue;
            std::string want;
            for (std::size_t k = 0; k < p.content_refs.size(); ++k) {
                test::run_result r = test::run("qpdf --show-object=" + std::to_string(p.content_refs[k]) +
                                               " --filtered-stream-data '" + path.string() + "'");
                ASSERT_EQ(r.status, 0) << f.name;
                want += (k ? " " : "") + r.out;
            }
            EXPECT_EQ(out.view(), want) << f.name << " page " << i + 1;
        }
    }
    if (!qpdf) GTEST_SKIP() << "skipped: qpdf not installed";
}
