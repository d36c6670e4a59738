// The full reading of text: codes through the fonts' own maps, the fonts'
// own widths, words where the glyphs put them, and a fingerprint that a
// renumbering of codes does not change.  Each case is a one-page file
// built here with the font dictionaries it needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "doc_fixture.h"
#include "support.h"
#include "tessary.h"

namespace {

using namespace tessary;

// A one-page document: catalog 1, pages 2, page 3 whose /Font dictionary
// holds `fonts`, content 4, then the extra objects numbered from 5.
std::string page_with(const std::string& fonts, const std::string& content,
                      const std::vector<std::string>& extra = {}, const std::string& page_extra = "") {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
          " >> >> /Contents 4 0 R" + page_extra + " >>");
    b.add_stream("", content);
    for (const std::string& o : extra) {
        // An entry beginning with "stream:" is split at its first bar: 7 characters of prefix,
        // then the dictionary, then the data. The data may contain further bars, but one in the
        // dictionary would cut it short.
        if (o.rfind("stream:", 0) == 0) {
            const std::size_t bar = o.find('|');
            b.add_stream(o.substr(7, bar - 7), o.substr(bar + 1));
        } else {
            b.add(o);
        }
    }
    return b.bytes();
}

// Packs a stream object into one string for the `extra` list of page_with, which takes it apart
// again. An empty dictionary gives "stream:|" followed by the data.
std::string stream(const std::string& dict, const std::string& data) { return "stream:" + dict + "|" + data; }

// A load failure is recorded but does not stop the test: the caller gets an empty page_analysis,
// so code that indexes into words has to check for emptiness first.
page_analysis analyse(const std::string& pdf, const reading& how = reading::all()) {
    test::loaded l(pdf);
    page_analysis pa;
    EXPECT_EQ(l.ok, 1);
    if (l.ok) analyze_page(l.d, 0, pa, how);
    return pa;
}

std::vector<std::string> word_texts(const page_analysis& pa) {
    std::vector<std::string> w;
    for (const word& x : pa.words) w.push_back(x.text);
    return w;
}

// `space` sets how many bytes make up a code: <01> <FF> gives one-byte codes, <0000> <FFFF>
// two-byte ones. `chars` holds complete bfchar or bfrange blocks, whose leading counts must match
// their entries.
std::string tounicode(const std::string& space, const std::string& chars) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange " + space +
           " endcodespacerange\n" + chars + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

}  // namespace

// Codes become text through the first map that explains them.
TEST(FullText, CodesThroughTheFontsMaps) {
    struct row {
        const char* what;
        std::string font;                 // object 5
        std::vector<std::string> more;    // objects 6 ...
        std::string content;
        std::string text;                 // page text
    };
    const std::string winansi = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    // In the Differences row numbering starts at 1, so 1 is f_i, 2 is uni00E9 and 3 is afii10017,
    // then 65 restarts it at B. The byte for A therefore reads as B, and code 1 before "nd" gives
    // "find". In the range row 0x10 to 0x12 map to three letters from U+03B1 on, and the pair D83D
    // DE00 joins into the one character U+1F600. Two codes that nothing maps give two U+FFFD. In a
    // name #31 is the byte 0x31, the digit 1, so /F#31 selects /F1.
    const std::vector<row> rows = {
        {"WinAnsi bytes, quotes and the euro", winansi, {}, "BT /F1 12 Tf 72 700 Td (\\223\\200 caf\\351\\224) Tj ET",
         "\xE2\x80\x9C\xE2\x82\xAC caf\xC3\xA9\xE2\x80\x9D "},
        {"Differences over WinAnsi, a ligature and uni names",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [1 /f_i /uni00E9 /afii10017 65 /B] >> >>",
         {}, "BT /F1 12 Tf 72 700 Td (\\001nd \\002A \\003) Tj ET", "find \xC3\xA9" "B \xD0\x90 "},
        {"no /Encoding: StandardEncoding's quotes",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", {}, "BT /F1 12 Tf 72 700 Td (`a') Tj ET",
         "\xE2\x80\x98" "a\xE2\x80\x99 "},
        {"ToUnicode map of a subset with codes 1, 2, 3",
         "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 1 /LastChar 3 /Widths [600 600 600] "
         "/ToUnicode 6 0 R >>",
         {stream("", tounicode("<01> <FF>", "3 beginbfchar <01> <005A> <02> <00FC> <03> <0072> endbfchar"))},
         "BT /F1 12 Tf 72 700 Td <010203> Tj ET", "Z\xC3\xBCr "},
        {"Type0 Identity-H with ToUnicode ranges and a surrogate pair",
         "<< /Type /Font /Subtype /Type0 /BaseFont /XYZABC+Noto /Encoding /Identity-H /DescendantFonts [7 0 R] "
         "/ToUnicode 6 0 R >>",
         {stream("", tounicode("<0000> <FFFF>",
                               "1 beginbfrange <0010> <0012> <03B1> endbfrange 1 beginbfchar <0020> <D83DDE00> endbfchar")),
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /XYZABC+Noto /DW 500 >>"},
         "BT /F1 12 Tf 72 700 Td <001000110012 0020> Tj ET", "\xCE\xB1\xCE\xB2\xCE\xB3\xF0\x9F\x98\x80 "},
        {"a Type0 code that nothing maps",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Noto /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
         {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Noto >>"}, "BT /F1 12 Tf 72 700 Td <00410042> Tj ET",
         "\xEF\xBF\xBD\xEF\xBF\xBD "},
        {"Type3 font through its Differences",
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
         "/Encoding << /Differences [97 /x /y] >> /FirstChar 97 /LastChar 98 /Widths [500 500] >>",
         {}, "BT /F1 12 Tf 72 700 Td (ab) Tj ET", "xy "},
        {"a name with #xx selects the font", winansi, {}, "BT /F#31 12 Tf 72 700 Td (ok) Tj ET", "ok "},
    };
    for (const row& r : rows) {
        // The font has to come first: /F1 points at object 5, and the fonts refer to their maps
        // and descendants as objects 6 and 7.
        std::vector<std::string> extra = {r.font};
        extra.insert(extra.end(), r.more.begin(), r.more.end());
        const page_analysis pa = analyse(page_with("/F1 5 0 R", r.content, extra));
        EXPECT_EQ(pa.text, r.text) << r.what;
    }
}

// Where the words lie: the fonts' own widths and the text state.
TEST(FullText, WordBoxesFollowTheGlyphs) {
    // Widths are in thousandths of the font size, so at size 10 A, B and C advance by 5, 2.5 and
    // 10 units, 17.5 in all.
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 65 /LastChar 67 /Widths [500 250 1000] "
        "/Encoding /WinAnsiEncoding >>";
    struct row {
        const char* what;
        std::string content;
        std::vector<std::string> words;
        double first_x, first_w;  // the first word's box
    };
    // Character spacing of 1 adds 2 and not 3, because the space after the last glyph lies outside
    // the box. A kern of 50 pulls C back by 0.5, giving 17.0; -300 opens a gap of 3, which splits
    // the word. AB ends at 107.5, so a second BT block starting exactly there continues the word,
    // while a move to 120 starts a new one. In the last row cm shifts by 50 and Tm scales size 1
    // to 10, which gives x = 100 and a width of 7.5.
    const std::vector<row> rows = {
        {"widths of the font", "BT /F1 10 Tf 100 700 Td (ABC) Tj ET", {"ABC"}, 100, 17.5},
        {"character spacing", "BT /F1 10 Tf 1 Tc 100 700 Td (ABC) Tj ET", {"ABC"}, 100, 19.5},
        {"horizontal scaling", "BT /F1 10 Tf 50 Tz 100 700 Td (ABC) Tj ET", {"ABC"}, 100, 8.75},
        {"a kern inside a word", "BT /F1 10 Tf 100 700 Td [(AB) 50 (C)] TJ ET", {"ABC"}, 100, 17.0},
        {"a gap between words", "BT /F1 10 Tf 100 700 Td [(AB) -300 (C)] TJ ET", {"AB", "C"}, 100, 7.5},
        {"a move on the same line", "BT /F1 10 Tf 100 700 Td (AB) Tj 20 0 Td (C) Tj ET", {"AB", "C"}, 100, 7.5},
        {"a new line", "BT /F1 10 Tf 100 700 Td (AB) Tj 0 -12 Td (C) Tj ET", {"AB", "C"}, 100, 7.5},
        {"a word split across BT blocks", "BT /F1 10 Tf 100 700 Td (AB) Tj ET BT /F1 10 Tf 107.5 700 Td (C) Tj ET",
         {"ABC"}, 100, 17.5},
        {"the matrix scales", "1 0 0 1 50 0 cm BT /F1 1 Tf 10 0 0 10 50 700 Tm (AB) Tj ET", {"AB"}, 100, 7.5},
    };
    for (const row& r : rows) {
        const page_analysis pa = analyse(page_with("/F1 5 0 R", r.content, {font}));
        EXPECT_EQ(word_texts(pa), r.words) << r.what;
        ASSERT_FALSE(pa.words.empty()) << r.what;
        EXPECT_NEAR(pa.words[0].x, r.first_x, 1e-6) << r.what;
        EXPECT_NEAR(pa.words[0].w, r.first_w, 1e-6) << r.what;
        // The effective font size is 10 in all the rows, the scaled one included, and the box is
        // 1.1 times that. Horizontal scaling to 50 leaves the height alone.
        EXPECT_NEAR(pa.words[0].h, 11, 1e-6) << r.what;
    }
}

// Ligature characters are written as their letters, and an accent drawn
// as a glyph of its own joins the letter it sits on.
TEST(FullText, LigaturesAndAccentsDrawnApart) {
    // Codes as in TeX's OT1 fonts: 0x0C fi, 0x13 acute, 0x7F dieresis,
    // 0x10 dotless i, 0x18 cedilla.
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /FirstChar 0 /LastChar 255 /Widths [" +
        [] {
            std::string w;
            // A letter is 444 wide unless listed: 556 for the fi glyph, 500 for the three accents
            // and 278 for the dotless i. The kerns in the rows below are worked out from these
            // numbers, so changing a width moves the accents off their letters.
            for (int k = 0; k < 256; ++k) w += k == 0x0C ? "556 " : k == 0x13 || k == 0x7F || k == 0x18 ? "500 " : k == 0x10 ? "278 " : "444 ";
            return w;
        }() +
        "] /Encoding << /Differences [12 /fi 16 /dotlessi 19 /acute 24 /cedilla 127 /dieresis] >> >>";
    struct row {
        const char* what;
        std::string content;
        std::string text;
    };
    // Positions in thousandths: after "caf" the pen is at 1332; 28 moves it back to 1304, the
    // acute covers 1304 to 1804, and 472 returns it to 1332 for the e. Both are centred on 1554.
    // The cedilla goes back over a c already drawn, from 888 to 1332. The dieresis covers 777 to
    // 1277, overlapping the a by 111 but the dotless i by its full 278, so it must join the i. In
    // the last row the acute starts 400 past the a, touches no letter and becomes a word of its
    // own.
    const std::vector<row> rows = {
        {"a ligature glyph", "BT /F1 10 Tf 100 700 Td (\\014nd) Tj ET", "find "},
        {"an accent before its letter", "BT /F1 10 Tf 100 700 Td [(caf) 28 (\\023) 472 (e)] TJ ET", "caf\xC3\xA9 "},
        {"an accent after its letter", "BT /F1 10 Tf 100 700 Td [(fac) 472 (\\030) 28 (ade)] TJ ET",
         "fa\xC3\xA7" "ade "},
        {"an accent over a dotless i that also reaches the letter before it",
         "BT /F1 10 Tf 100 700 Td [(na) 111 (\\177) 389 (\\020ve)] TJ ET", "na\xC3\xAFve "},
        {"an accent that overlaps nothing stays", "BT /F1 10 Tf 100 700 Td [(a) -400 (\\023)] TJ ET",
         "a \xC2\xB4 "},
    };
    for (const row& r : rows) {
        const page_analysis pa = analyse(page_with("/F1 5 0 R", r.content, {font}));
        EXPECT_EQ(pa.text, r.text) << r.what;
    }
}

// Two exports of one page that renumber a subset's codes and change its
// tag read the same and fingerprint the same; the basic reading sees
// other bytes.  A changed letter is still a text change.
TEST(FullText, RenumberedSubsetsReadTheSame) {
    auto export_of = [](const std::string& tag, const std::string& cmap, const std::string& codes) {
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /" + tag +
                                 "+LiberationSerif /FirstChar 1 /LastChar 4 /Widths [500 500 500 500] /ToUnicode 6 0 R >>";
        return page_with("/F1 5 0 R", "BT /F1 12 Tf 72 700 Td <" + codes + "> Tj ET 0 0 m 10 10 l S",
                         {font, stream("", tounicode("<01> <04>", cmap))});
    };
    const std::string first = export_of("AAAAAA", "3 beginbfchar <01> <0063> <02> <0061> <03> <0062> endbfchar", "010203");
    const std::string second = export_of("BCDEFG", "3 beginbfchar <03> <0063> <01> <0061> <02> <0062> endbfchar", "030102");
    const std::string edited = export_of("BCDEFG", "3 beginbfchar <03> <0063> <01> <0061> <04> <0074> endbfchar", "030104");
    test::temp_dir dir;
    const std::string a = dir.write("a.pdf", first).string(), b = dir.write("b.pdf", second).string(),
                      c = dir.write("c.pdf", edited).string();
    EXPECT_STREQ(tessary_compare_with(a.c_str(), b.c_str(), nullptr),
                 "{\"identical\":true,\"pages_compared\":1,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}");
    EXPECT_STREQ(tessary_compare(a.c_str(), b.c_str()),
                 "{\"identical\":false,\"pages_compared\":1,\"differences\":[{\"page\":1,\"type\":\"text_changed\"}]}");
    EXPECT_STREQ(tessary_compare_with(a.c_str(), c.c_str(), R"({"details":false})"),
                 "{\"identical\":false,\"pages_compared\":1,\"revisions\":[1,1],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":1,\"type\":\"text_changed\"}]}");
    EXPECT_EQ(analyse(first).content_hash, analyse(second).content_hash);
    EXPECT_NE(analyse(first).content_hash, analyse(edited).content_hash);
}

// What no map explains still counts: the page text shows U+FFFD, and the
// glyph is compared by its font and code.
TEST(FullText, UnmappedCodesAreComparedByCode) {
    auto with_codes = [](const std::string& codes) {
        return page_with("/F1 5 0 R", "BT /F1 12 Tf 72 700 Td <" + codes + "> Tj ET",
                         {"<< /Type /Font /Subtype /Type0 /BaseFont /QWERTY+Noto /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /QWERTY+Noto >>"});
    };
    const page_analysis one = analyse(with_codes("00410042")), other = analyse(with_codes("00410043"));
    EXPECT_EQ(one.text, other.text);
    EXPECT_NE(one.compared_text(), other.compared_text());
    EXPECT_NE(one.content_hash, other.content_hash);
    ASSERT_EQ(one.words.size(), 1u);
    EXPECT_EQ(one.words[0].key, "\xEF\xBF\xBD[Noto:0041]\xEF\xBF\xBD[Noto:0042]");
    test::temp_dir dir;
    const std::string a = dir.write("a.pdf", with_codes("00410042")).string(),
                      b = dir.write("b.pdf", with_codes("00410043")).string();
    EXPECT_STREQ(tessary_compare_with(a.c_str(), b.c_str(), R"({"details":false})"),
                 "{\"identical\":false,\"pages_compared\":1,\"revisions\":[1,1],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[{\"page\":1,\"type\":\"text_changed\"}]}");
}

// Fonts come from the page's resources, or the nearest parent's.
TEST(FullText, InheritedResources) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The fonts hang on the /Pages node and the page itself has no /Resources, so /F1 is found by
    // going up through /Parent.
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.add_stream("", "BT /F1 12 Tf 72 700 Td <01> Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /Euro] >> >>");
    EXPECT_EQ(analyse(b.bytes()).text, "\xE2\x82\xAC ");
    // The basic reading passes the byte 01 through as it stands, where the full one goes through
    // /Differences to the euro sign.
    EXPECT_EQ(analyse(b.bytes(), reading::basic()).text, "\x01 ");
}
