// The CMap reader: lookups through small hand-written CMaps, the splitting
// of strings by code space, the parent/child order, damaged and oversized
// input, and whole ToUnicode CMaps as PDF writers produce them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cmap.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

// Takes the CMap reader from text to result: cmap_parse fills a map, cmap_next_code cuts a string
// into codes by that map, and cmap_unicode and cmap_cid look the codes up. Small helpers wrap
// these calls so that a test can compare plain values, with nullopt for a code the map does not
// have. Several tests run tables of cases and name the failing row in the message. cmap_parse adds
// to the map it is given, so where two texts go into one map, the order of the calls decides which
// entry wins.
cmap parsed(std::string_view text) {
    cmap m;
    cmap_parse(text, m);
    return m;
}

// The text of a code, or nullopt when the map has none.
std::optional<std::u32string> text_of(const cmap& m, std::uint32_t code, int len) {
    // cmap_unicode appends to out, so the string starts with a marker: a lookup that cleared or
    // overwrote it would show up, and on success the marker is cut off again.
    std::u32string out = U"<";
    if (!cmap_unicode(m, code, len, out)) {
        EXPECT_EQ(out, U"<") << "a failed lookup must leave out alone";
        return std::nullopt;
    }
    return out.substr(1);
}

// The optional keeps "no CID" apart from CID 0, which is a valid result and also the value cid
// starts with.
std::optional<std::uint32_t> cid_of(const cmap& m, std::uint32_t code, int len) {
    std::uint32_t cid = 0;
    if (!cmap_cid(m, code, len, cid)) return std::nullopt;
    return cid;
}

// The string split into (length, code) pairs.
std::vector<std::pair<int, std::uint32_t>> split(const cmap& m, std::string_view s) {
    std::vector<std::pair<int, std::uint32_t>> codes;
    for (std::size_t pos = 0; pos < s.size();) {
        std::uint32_t code = 0;
        const int n = cmap_next_code(m, s, pos, code);
        // A length of 0 would never move pos and the loop would not end, and a code of more than 4
        // bytes does not fit in 32 bits. ADD_FAILURE records the fault without returning, which an
        // ASSERT macro could not do in a function that returns a value.
        if (n < 1 || n > 4) {
            ADD_FAILURE() << "length " << n << " at " << pos;
            break;
        }
        codes.emplace_back(n, code);
        pos += static_cast<std::size_t>(n);
    }
    return codes;
}

// The string read through the map's code space and text, '?' for a code
// without text.
std::u32string show(const cmap& m, std::string_view s) {
    // The text is gathered in one string, so a code may add several code points. The '?' stands
    // alone for a failed lookup only because such a lookup adds nothing itself.
    std::u32string out;
    for (auto [len, code] : split(m, s))
        if (!cmap_unicode(m, code, len, out)) out += U'?';
    return out;
}

// The count is 1 whatever the body holds, so bodies with several entries also rely on the reader
// not trusting the count. The line breaks keep the keywords apart from the body.
std::string bf(std::string_view body) { return "1 beginbfchar\n"s + std::string(body) + "\nendbfchar\n"; }
std::string bfr(std::string_view body) { return "1 beginbfrange\n"s + std::string(body) + "\nendbfrange\n"; }

// The length belongs to the key along with the code: <41> and <0041> are the same number, but an
// entry for one does not answer for the other.
struct text_case {
    const char* what;
    std::string cmap_text;
    std::uint32_t code;
    int len;
    std::optional<std::u32string> want;
};

}  // namespace

TEST(CMap, TextOfCodes) {
    // A range raises the last code point of its destination: 0x12 is 2 above 0x10, so "fi" becomes
    // "fk" and the f stays as it is.
    const std::string fi_range = bfr("<10> <12> <00660069>");
    // The pair D835 DC00 is joined to U+1D400 before it is raised, so code 0x22, 2 above the
    // start, gives U+1D402.
    const std::string surrogate_range = bfr("<0020> <0022> <D835DC00>");
    // An array gives one destination per code, counted from the start of the range: 05 takes the
    // first element and 08 the fourth. The name in third place still uses up code 07, though it
    // maps nothing.
    const std::string array_range = bfr("<05> <08> [<0041> <00660066> /space <D83DDE00>]");
    // Some rows worked out: <00> <FF> <0041> gives code 06 the value 41 + 6 = 47, a G, even when a
    // later bfchar takes code 05 out of the middle. DBFF DFFE is U+10FFFE, so code 03 would reach
    // 110001, past the last code point, and becomes U+FFFD. In <004> the missing digit counts as
    // 0, which gives the bytes 00 40.
    const text_case cases[] = {
        {"bfchar", bf("<03> <0041>"), 0x03, 1, U"A"},
        {"bfchar, other code", bf("<03> <0041>"), 0x04, 1, std::nullopt},
        {"bfchar two-byte code", bf("<0103> <00E9>"), 0x0103, 2, U"\u00E9"},
        {"<41> and <0041> are different codes", bf("<41> <0061>"), 0x41, 2, std::nullopt},
        {"surrogate pair joined", bf("<01> <D83DDE00>"), 0x01, 1, U"\U0001F600"},
        {"several code points", bf("<01> <00660069>"), 0x01, 1, U"fi"},
        {"ligature character", bf("<01> <FB01>"), 0x01, 1, U"\uFB01"},
        {"name destination maps nothing", bf("<01> /space"), 0x01, 1, std::nullopt},
        {"empty destination maps nothing", bf("<01> <>"), 0x01, 1, std::nullopt},
        {"lone surrogate", bf("<01> <D83D0041>"), 0x01, 1, U"\uFFFDA"},
        {"odd byte count: last byte a unit", bf("<01> <41>"), 0x01, 1, U"A"},
        {"odd digit count: last digit high", bf("<01> <004>"), 0x01, 1, U"\u0040"},
        {"white space inside hex", bf("< 0 1 > <00\n4 1>"), 0x01, 1, U"A"},
        {"lower-case hex", bf("<ab> <00e9>"), 0xAB, 1, U"\u00E9"},
        {"later entry wins", bf("<01> <0041>\n<01> <0042>"), 0x01, 1, U"B"},
        {"bfchar after a covering range wins", bfr("<00> <FF> <0041>") + bf("<05> <007A>"), 0x05, 1, U"z"},
        {"range around the bfchar still maps", bfr("<00> <FF> <0041>") + bf("<05> <007A>"), 0x06, 1, U"G"},
        {"range start", bfr("<0041> <0043> <0041>"), 0x41, 2, U"A"},
        {"range middle", bfr("<0041> <0043> <0041>"), 0x42, 2, U"B"},
        {"range end", bfr("<0041> <0043> <0041>"), 0x43, 2, U"C"},
        {"past range end", bfr("<0041> <0043> <0041>"), 0x44, 2, std::nullopt},
        {"range raises past a byte", bfr("<01> <03> <00FF>"), 0x02, 1, U"\u0100"},
        {"range raises the last code point", fi_range, 0x12, 1, U"fk"},
        {"range over a surrogate pair", surrogate_range, 0x22, 2, U"\U0001D402"},
        {"array element", array_range, 0x05, 1, U"A"},
        {"array element of two", array_range, 0x06, 1, U"ff"},
        {"array name element", array_range, 0x07, 1, std::nullopt},
        {"array surrogate element", array_range, 0x08, 1, U"\U0001F600"},
        {"array shorter than range", bfr("<05> <08> [<0041>]"), 0x06, 1, std::nullopt},
        {"array longer than range", bfr("<05> <05> [<0041> <0042>]"), 0x06, 1, std::nullopt},
        {"range lo > hi skipped", bfr("<05> <03> <0041>"), 0x04, 1, std::nullopt},
        {"range ends of two lengths skipped", bfr("<05> <0006> <0041>"), 0x05, 1, std::nullopt},
        {"five-byte code skipped", bf("<0102030405> <0041>"), 0x02030405, 4, std::nullopt},
        {"four-byte code", bf("<01020304> <0041>"), 0x01020304, 4, U"A"},
        {"range raised past U+10FFFF", bfr("<00> <FF> <DBFFDFFE>"), 0x03, 1, U"\uFFFD"},
        {"count not trusted", "1 beginbfchar <01> <0041> <02> <0042> <03> <0043> endbfchar", 0x03, 1, U"C"},
        {"comment", "1 beginbfchar % <01> <0042>\n<01> <0041> endbfchar", 0x01, 1, U"A"},
        {"literal string with ) escaped",
         "/Registry (Adobe \\) <01> <0042> 1 beginbfchar) def\n" + bf("<02> <0041>"), 0x01, 1, std::nullopt},
        {"stray operand resynced", bf("/junk <01> <0041>"), 0x01, 1, U"A"},
        {"missing end keyword", "1 beginbfchar <01> <0041>\n" + bfr("<10> <11> <0061>"), 0x11, 1, U"b"},
    };
    // Each row gets a map of its own, so no entry carries over to the next, and EXPECT lets the
    // remaining rows run after a failure.
    for (const text_case& c : cases) {
        const cmap m = parsed(c.cmap_text);
        EXPECT_EQ(text_of(m, c.code, c.len), c.want) << c.what;
    }
}

TEST(CMap, CidsAndHeader) {
    // One text holds header, CID entries and blocks that must give nothing, so the rows below also
    // show that a skipped entry does not disturb its neighbours.
    const cmap m = parsed(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CMapName /Test-V def /WMode 1 def\n"
        "/Adobe-Japan1-UCS2 usecmap\n"
        "2 begincidchar <20> 1 <8140> 633 endcidchar\n"
        "2 begincidrange <8141> <8150> 634 <00000000> <FFFFFFFF> 0 endcidrange\n"
        "1 beginnotdefrange <00> <1f> 1 endnotdefrange\n"
        "1 begincidrange <0000> <0010> 4294967290 endcidrange\n"
        "1 begincidrange <30> <32> 1.5 endcidrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    EXPECT_EQ(m.wmode, 1);
    // The name is kept without its slash. It stands before the operator, as PostScript operands
    // do.
    EXPECT_EQ(m.usecmap, "Adobe-Japan1-UCS2");
    // Within a range the CID rises with the code: 8150 is 15 above 8141, so it gets 634 + 15 =
    // 649. Codes 0005 and 0006 lie on either side of the largest 32-bit CID; the second must fail
    // rather than wrap round to 0.
    struct {
        std::uint32_t code;
        int len;
        std::optional<std::uint32_t> cid;
    } const cases[] = {
        {0x20, 1, 1},
        {0x21, 1, std::nullopt},
        {0x8140, 2, 633},
        {0x8141, 2, 634},
        {0x8150, 2, 649},
        {0x8151, 2, std::nullopt},
        {0xFFFFFFFF, 4, 0xFFFFFFFF},
        {0x12345678, 4, 0x12345678},
        {0x00, 1, std::nullopt},       // notdef ranges are not read
        {0x0005, 2, 4294967295},       // 4294967290 + 5
        {0x0006, 2, std::nullopt},     // past 2^32 - 1
        {0x31, 1, std::nullopt},       // a CID that is not a whole number
    };
    // std::hex prints the code of a failing row the way the table writes it.
    for (const auto& c : cases) EXPECT_EQ(cid_of(m, c.code, c.len), c.cid) << std::hex << c.code;
    EXPECT_FALSE(text_of(m, 0x20, 1)) << "a CID map holds no text";
    // CID entries alone are enough for a map not to be empty, while a map name, as in the next
    // check, is not.
    EXPECT_FALSE(cmap_empty(m));
    EXPECT_TRUE(cmap_empty(parsed("/CMapName /Empty def begincmap endcmap")));
    EXPECT_EQ(parsed("/WMode 0 def").wmode, 0);
}

TEST(CMap, SplitsByCodeSpace) {
    // The bytes are bounded one by one: a lead byte from 81 to 9F needs a second byte from 40 to
    // FC. A single byte from 00 to 80 is a code of its own, and F0 starts neither range.
    const std::string sjis =
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n";
    struct split_case {
        const char* what;
        std::string cmap_text;
        // Strings with a zero byte need the s suffix, since a plain literal would end at the zero.
        // Some literals are cut in two because a hex escape takes in every hex digit after it:
        // \x40 followed directly by B would be read as one number.
        std::string bytes;
        // The pairs are (length, code). Without a code space the length comes from the entries: if
        // all of them have two bytes, codes are read two bytes at a time, and with mixed lengths
        // one byte at a time. A single byte left at the end is a one-byte code.
        std::vector<std::pair<int, std::uint32_t>> want;
    } const cases[] = {
        {"one byte", "1 begincodespacerange <00> <FF> endcodespacerange", "AB",
         {{1, 0x41}, {1, 0x42}}},
        {"two bytes", "1 begincodespacerange <0000> <FFFF> endcodespacerange", "\x00\x41\x01\x02"s,
         {{2, 0x0041}, {2, 0x0102}}},
        {"three bytes", "1 begincodespacerange <000000> <FFFFFF> endcodespacerange", "\x01\x02\x03\x04\x05\x06"s,
         {{3, 0x010203}, {3, 0x040506}}},
        {"four bytes", "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange", "\x01\x02\x03\x04"s,
         {{4, 0x01020304}}},
        {"mixed one and two bytes", sjis, "A\x81\x40" "B\x9F\xFC"s,
         {{1, 0x41}, {2, 0x8140}, {1, 0x42}, {2, 0x9FFC}}},
        // 0x82 0x30: the second byte is below 40, so no range admits the
        // pair; 0x82 starts the two-byte range, which gives the length.
        {"unmatched, first byte known", sjis, "\x82\x30" "A"s, {{2, 0x8230}, {1, 0x41}}},
        {"unmatched, the shortest range that admits the first byte",
         "2 begincodespacerange <818080> <81FFFF> <8140> <81FC> endcodespacerange", "\x81\x20\x20\x41"s,
         {{2, 0x8120}, {1, 0x20}, {1, 0x41}}},
        {"unmatched, first byte unknown", sjis, "\xF0\x41"s, {{1, 0xF0}, {1, 0x41}}},
        {"cut short at the end", sjis, "A\x81"s, {{1, 0x41}, {1, 0x81}}},
        // 85 20 lies between 8140 and 9FFC as a number, but its second
        // byte is below 40: it is the three-byte range that admits it.
        {"every byte bounded, not the whole value",
         "2 begincodespacerange <8140> <9FFC> <850000> <85FFFF> endcodespacerange", "\x85\x20\x41\x85\x40"s,
         {{3, 0x852041}, {2, 0x8540}}},
        {"no code space, one-byte entries", bf("<41> <0041>"), "AB", {{1, 0x41}, {1, 0x42}}},
        {"no code space, two-byte entries", bf("<0041> <0041>") + bfr("<0100> <0200> <0061>"), "\x00\x41\x01"s,
         {{2, 0x0041}, {1, 0x01}}},
        {"no code space, two-byte CIDs", "1 begincidrange <0000> <FFFF> 0 endcidrange", "\x12\x34"s,
         {{2, 0x1234}}},
        {"no code space, mixed entries", bf("<41> <0041> <0042> <0042>"), "AB", {{1, 0x41}, {1, 0x42}}},
        {"no code space, no entries", "", "AB", {{1, 0x41}, {1, 0x42}}},
    };
    // The whole list of pairs is compared, so a wrong length at one code also shows in the codes
    // after it.
    for (const split_case& c : cases) EXPECT_EQ(split(parsed(c.cmap_text), c.bytes), c.want) << c.what;

    // Starts at a value other than 0 to show that a call at the end of the string sets the code to
    // 0 and does not merely leave it alone.
    std::uint32_t code = 7;
    EXPECT_EQ(cmap_next_code(parsed(sjis), "A", 1, code), 0);
    EXPECT_EQ(code, 0u);
    // A position beyond the end is answered like one exactly at the end, with length 0.
    EXPECT_EQ(cmap_next_code(parsed(sjis), "A", 5, code), 0);
}

TEST(CMap, ChildWinsOverParent) {
    // Both parent ranges map a code to its own number, so a result that differs from the code must
    // come from the child.
    const std::string parent =
        "/CMapName /Parent def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 beginbfrange <0000> <00FF> <0000> endbfrange\n"
        "1 begincidrange <0000> <FFFF> 0 endcidrange\n";
    // The child has no code space of its own, so the single one counted below is the parent's,
    // still there after the second parse.
    const std::string child =
        "/Parent usecmap\n"
        "1 beginbfrange <0041> <0043> <0061> endbfrange\n"
        "1 begincidchar <0042> 9 endcidchar\n";
    cmap m;
    // The parent has to be parsed first, because later entries win. In the other order its wide
    // ranges would cover the child's entries.
    cmap_parse(parent, m);
    cmap_parse(child, m);
    EXPECT_EQ(m.usecmap, "Parent");
    ASSERT_EQ(m.spaces.size(), 1u);
    // Codes just outside and at both ends of the child's range: 0040 and 0044 still reach the
    // parent, 0041 and 0043 give the child's a and c. The child's range cuts into the parent's
    // without removing the rest of it.
    EXPECT_EQ(text_of(m, 0x0040, 2), U"@");
    EXPECT_EQ(text_of(m, 0x0041, 2), U"a");
    EXPECT_EQ(text_of(m, 0x0043, 2), U"c");
    EXPECT_EQ(text_of(m, 0x0044, 2), U"D");
    // Text and CIDs are overridden separately. The child gives 0041 a new text but no CID, so the
    // parent's CID 0x41 remains; only 0042 gets the child's 9.
    EXPECT_EQ(cid_of(m, 0x0041, 2), 0x41u);
    EXPECT_EQ(cid_of(m, 0x0042, 2), 9u);
    EXPECT_EQ(cid_of(m, 0x0043, 2), 0x43u);
    EXPECT_EQ(show(m, "\x00\x40\x00\x41\x00\x42\x00\x44"s), U"@abD");
}

TEST(CMap, DamagedInputIsSkipped) {
    // Each text breaks off, has a wrong operand or has nothing to map, and none may leave an entry
    // or a code space behind. The 300 nested brackets check that deep nesting is got through as
    // well.
    const std::string cases[] = {
        "1 beginbfchar <01",
        "1 beginbfchar <01> <00",
        "1 beginbfchar <0g> <0041> endbfchar",
        "99999999999999999999 beginbfchar endbfchar",
        "beginbfrange [ [ [ <01> ] endbfrange",
        "beginbfrange <01> [ <0041> endbfrange",
        "begincodespacerange <00> endcodespacerange",
        "begincidrange <00> <01> -5 endcidrange",
        ")>>]}{{<<<<(((( /",
        "\x00\xff\x80 beginbfchar \x01\x02 <01> \xff endbfchar"s,
        std::string(300, '[') + std::string(300, ']'),
    };
    for (const std::string& text : cases) {
        const cmap m = parsed(text);
        EXPECT_TRUE(cmap_empty(m)) << text;
        EXPECT_TRUE(m.spaces.empty()) << text;
        // An empty map still splits a string, one byte at a time, so two bytes give two codes
        // without text.
        EXPECT_EQ(show(m, "\x01\x02"s), U"??") << text;
    }
    // A hex string left open at the end of its line costs only its entry.
    const cmap open = parsed(bf("<01> <0041\n<02> <0042>"));
    EXPECT_EQ(text_of(open, 0x01, 1), std::nullopt);
    EXPECT_EQ(text_of(open, 0x02, 1), U"B");
    // An array where the end of the range belongs spoils that range only: the bfchar block after
    // it is still read.
    EXPECT_EQ(text_of(parsed(bfr("<00> [ <0041> ] <0042>") + bf("<05> <0043>")), 0x05, 1), U"C");
}

TEST(CMap, WideRangesCostOneEntry) {
    const cmap m = parsed(
        "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
        "1 beginbfrange <0000> <FFFFFFFF> <0041> endbfrange\n"   // lengths differ: skipped
        "1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange\n"
        "1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange\n");
    // The range covers 2^32 codes, so storing it code by code would exhaust memory. It is kept as
    // a single entry, and the sizes depend on the number of ranges, not on their width.
    EXPECT_EQ(m.unicode.entries.size(), 1u);
    EXPECT_EQ(m.cids.entries.size(), 1u);
    EXPECT_LE(m.unicode.starts.size(), 2u);
    // The two-byte code has the number 0, which the four-byte range covers, but its length differs
    // and the range with unequal ends was skipped.
    EXPECT_EQ(text_of(m, 0x0000, 2), std::nullopt);
    EXPECT_EQ(text_of(m, 0x00000001, 4), U"B");
    // 41 + FFFFFFFF cut to 32 bits would be 40, an @. The sum must be seen as past U+10FFFF
    // instead.
    EXPECT_EQ(text_of(m, 0xFFFFFFFF, 4), U"\uFFFD");
    // A CID with the top bit set must come back as an unsigned number.
    EXPECT_EQ(cid_of(m, 0x80000000, 4), 0x80000000u);
}

TEST(CMap, BoundsHold) {
    // One array keeps at most 65,536 elements, however long the range.
    std::string array = "1 beginbfrange <000000> <FFFFFF> [";
    // Four elements more than are kept, in a range wide enough to take them all.
    for (int i = 0; i < 65540; ++i) array += "<0041>";
    array += "] endbfrange";
    const cmap a = parsed(array);
    EXPECT_EQ(a.unicode.entries.size(), 65536u);
    // Codes count from 0, so 65535 has the last element kept and 65536 the first one dropped.
    EXPECT_EQ(text_of(a, 65535, 3), U"A");
    EXPECT_EQ(text_of(a, 65536, 3), std::nullopt);

    // At most 1,000,000 mappings in all, counted across parses.
    std::string many = "1 beginbfrange\n";
    for (int i = 0; i < 600000; ++i) many += "<00> <01> <0041>\n";
    many += "endbfrange 1 begincidrange\n";
    // With the 600,000 text ranges before them, only 400,000 of these still fit under the limit.
    for (int i = 0; i < 600000; ++i) many += "<00> <01> 7\n";
    many += "endcidrange\n";
    cmap m;
    cmap_parse(many, m);
    EXPECT_EQ(m.unicode.entries.size() + m.cids.entries.size(), 1000000u);
    // Parses into the map that is already full. The new entry is dropped, so code 01 keeps the
    // older B, 41 + 1, and does not become Z.
    cmap_parse(bf("<01> <005A>"), m);
    EXPECT_EQ(m.unicode.entries.size() + m.cids.entries.size(), 1000000u);
    EXPECT_EQ(text_of(m, 0x01, 1), U"B");
    EXPECT_EQ(cid_of(m, 0x01, 1), 8u);

    // A destination keeps its first 256 UTF-16 units.
    std::string longdst = "<01> <";
    for (int i = 0; i < 1000; ++i) longdst += "0041";
    const cmap d = parsed(bf(longdst + ">"));
    const auto t = text_of(d, 0x01, 1);
    // Stops here if there is no text, since the next check reads through the optional.
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, std::u32string(256, U'A'));
}

TEST(CMap, ToUnicodeAsWritersMakeIt) {
    // One-byte codes given out in order of first use, one bfchar per glyph
    // in blocks of at most 100, as office suites write subset fonts.
    const std::string office =
        "/CIDInit/ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo<<\n"
        "/Registry (Adobe)\n"
        "/Ordering (UCS)\n"
        "/Supplement 0\n"
        ">> def\n"
        "/CMapName/Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<00> <FF>\n"
        "endcodespacerange\n"
        "9 beginbfchar\n"
        "<01> <0048>\n"
        "<02> <0065>\n"
        "<03> <006C>\n"
        "<04> <006F>\n"
        "<05> <0020>\n"
        "<06> <0057>\n"
        "<07> <0072>\n"
        "<08> <0064>\n"
        "<09> <FB01>\n"
        "endbfchar\n"
        "endcmap\n"
        "CMapName currentdict /CMap defineresource pop\n"
        "end\n"
        "end\n";
    const cmap o = parsed(office);
    // Codes 03 and 04 come back several times, as one code serves every use of its glyph. 0A lies
    // inside the code space but has no entry, so it shows as '?'.
    EXPECT_EQ(show(o, "\x01\x02\x03\x03\x04\x05\x06\x04\x07\x03\x08\x09\x0A"s), U"Hello World\uFB01?");

    // Two-byte glyph ids of the embedded font, runs of consecutive glyphs
    // folded into ranges, as browsers write them.
    const std::string browser =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo\n"
        "<<  /Registry (Adobe)\n"
        "     /Ordering (UCS)\n"
        "     /Supplement 0\n"
        ">> def\n"
        "/CMapName /Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<0000> <FFFF>\n"
        "endcodespacerange\n"
        "3 beginbfchar\n"
        "<0003> <0020>\n"
        "<0057> <0064>\n"
        "<0E6D> <D83DDE00>\n"
        "endbfchar\n"
        "2 beginbfrange\n"
        "<0044> <0048> <0061>\n"
        "<004F> <0052> <006C>\n"
        "endbfrange\n"
        "endcmap\n"
        "CMapName currentdict /CMap defineresource pop\n"
        "end\n"
        "end\n";
    const cmap b = parsed(browser);
    // Single entries and ranges are mixed here: 0052 is 3 above 004F, so 6C + 3 = 6F gives the o,
    // while 0003 and 0057 come from bfchar. 0001 has no entry and ends the text with '?'.
    EXPECT_EQ(show(b, "\x00\x44\x00\x52\x00\x48\x00\x03\x00\x4F\x00\x48\x00\x57\x00\x03\x0E\x6D\x00\x01"s),
              U"aoe led \U0001F600?");
    // Neither operator appears in the text, so these are the values a map has from the start.
    EXPECT_EQ(b.wmode, 0);
    EXPECT_TRUE(b.usecmap.empty());
}
