// The encodings of embedded font programs: Type 1 clear text, and CFF fonts
// built here byte by byte so each case shows one part of the format.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fontprog.h"
#include "support.h"

using namespace tessary;

namespace {

// code -> name of the codes that carry one; the rest must be "".
using names_t = std::map<int, std::string>;

// Every code's name equals `want`'s ("" where it has none).
void expect_names(const builtin_encoding& e, const names_t& want, const std::string& label) {
    // All 256 codes are checked, not just those in the map, so a name placed at an unexpected code
    // fails just as a missing one does. The label and code in the message tell which case and
    // which slot differ.
    for (int c = 0; c < 256; ++c) {
        const auto it = want.find(c);
        EXPECT_EQ(e.names[static_cast<std::size_t>(c)], it == want.end() ? "" : it->second) << label << ", code " << c;
    }
}

// A file of the shared folder that stands beside the repository (beside
// the main working tree for a linked worktree); "" when there is none.
std::string shared_file(const std::string& relative) {
    // The nearer folder is tried first, then the one a level farther up, and the first file that
    // exists is read whole. Callers treat the empty result as a reason to skip, so an existing but
    // empty file would skip the test as well.
    for (const char* up : {"../shared", "../../shared"}) {
        const auto p = test::source_dir() / up / relative;
        if (std::filesystem::exists(p)) return test::read_file(p);
    }
    return {};
}

// ---------------------------------------------------------------- Type 1

// What follows "eexec" is encrypted and may hold anything, an unbalanced
// parenthesis or a NUL included.
constexpr char eexec_bytes[] = "currentfile eexec\n\xd9\xd6\x6f\x63(/Encoding StandardEncoding\x00\xff";
// The length is passed explicitly because the bytes contain a NUL: construction from a plain
// pointer would stop there and lose the 0xff behind it. The minus one drops the terminator that
// the literal adds to the array.
const std::string eexec_part(eexec_bytes, sizeof eexec_bytes - 1);

// The clear text of a pdfTeX-style subset: a 256-entry array filled with
// .notdef, then the codes the subset uses.
const std::string custom_clear =
    "%!PS-AdobeFont-1.0: CMR10 003.002\n"
    "%%CreationDate: 1 Jan 2000\n"
    "11 dict begin\n"
    "/FontInfo 7 dict dup begin\n/version (003.002) readonly def\n/Notice (Copyright \\(c\\) 1997 \\) /Encoding "
    "StandardEncoding def) readonly def\n"
    "/Comment (nested (parens) /Encoding StandardEncoding def) readonly def\nend readonly def\n"
    "/FontName /ABCDEF+CMR10 def\n"
    "/PaintType 0 def\n"
    "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
    "/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\n"
    "dup 12 /fi put\n"
    "dup 65 /A put\n"
    "dup 8#141 /a put\n"
    "dup 16#7A /z put\n"
    "dup 66 /Beta put\n"
    "dup 67 /.notdef put\n"
    "dup 300 /toolarge put\n"
    "dup 68 % not /X put\n /D put\n"
    "readonly def\n"
    "dup 69 /E put\n"  // past the def: not part of the encoding
    "/FontBBox {-40 -250 1009 750} readonly def\n";

// What custom_clear must yield: 8#141 is 1*64 + 4*8 + 1 = 97 and 16#7A is 122. Code 67 is absent
// because it is set to .notdef, 300 because it is past 255, and 69 because it follows the def.
// Code 68 is D, since the comment hides the /X put.
const names_t custom_names = {{12, "fi"}, {65, "A"}, {97, "a"}, {122, "z"}, {66, "Beta"}, {68, "D"}};

// Wraps the two parts as PFB segments: a 0x80 marker, a type byte (1 for text, 2 for binary), a
// four-byte length and the body, closed by the marker with type 3. The reader has to step over
// these headers to reach the clear text.
std::string pfb(const std::string& clear, const std::string& binary) {
    auto seg = [](int type, const std::string& body) {
        std::string h = {'\x80', static_cast<char>(type)};
        const std::uint32_t n = static_cast<std::uint32_t>(body.size());
        // The length goes out low byte first, so a body of 300 bytes is written as 2C 01 00 00.
        // This is the reverse of the byte order that card() uses for CFF below.
        for (int i = 0; i < 4; ++i) h += static_cast<char>((n >> (8 * i)) & 0xff);
        return h + body;
    };
    return seg(1, clear) + seg(2, binary) + "\x80\x03";
}

// One program and what type1_encoding must make of it: `found` is its return value, `standard` the
// flag it sets. With StandardEncoding the flag alone carries the result and `names` stays empty.
struct type1_case {
    const char* label;
    std::string program;
    bool found;
    bool standard;
    names_t names;
};

// Each case goes through the same three checks: return value, flag and all 256 names. The decoys
// matter as much as the real entries, because text in strings, comments, procedures or the eexec
// part must not be taken for the encoding.
TEST(Type1Encoding, ClearTextForms) {
    const std::string standard_clear = "%!FontType1-1.0: Test\n/FontName /Test def\n/Encoding StandardEncoding def\n";
    // In the case of entries that are not codes, each one breaks a different rule: 37 is above the
    // largest radix, 36; 2 is no digit in base 2; 8#777 is 511, past code 255; and (s) and /n get
    // do not put a name. The array itself is still found, so the result is true with no names.
    const type1_case cases[] = {
        {"StandardEncoding", standard_clear + eexec_part, true, true, {}},
        {"custom array, radix codes, notdef, comments", custom_clear + eexec_part, true, false, custom_names},
        {"custom array in a PFB", pfb(custom_clear + "currentfile eexec\n", "\x12\x34/Encoding StandardEncoding"), true,
         false, custom_names},
        {"PFB segment ends before the /Encoding",
         pfb("%!PS\n/FontName /X def\n", "/Encoding StandardEncoding def"),
         false,
         false,
         {}},
        {"no /Encoding", "%!PS-AdobeFont-1.0: X\n/FontName /X def\n" + eexec_part, false, false, {}},
        {"only inside the encrypted part",
         "%!PS\n/FontName /X def\ncurrentfile eexec /Encoding StandardEncoding def",
         false,
         false,
         {}},
        {"another named encoding", "%!PS\n/Encoding ISOLatin1Encoding def\n" + eexec_part, false, false, {}},
        {"/Encoding used in a procedure, then the array",
         "/x {/Encoding get} def\n/Encoding 256 array\n{dup 7 /bad put} pop\n"
         "dup 32 /space put\n//dup 33 /exclam put\ndup 34 //quotedbl put def",
         true,
         false,
         {{32, "space"}, {34, "quotedbl"}}},
        {"a later entry for a code wins",
         "/Encoding 256 array dup 66 /B put dup 66 /Beta put readonly def",
         true,
         false,
         {{66, "Beta"}}},
        {"array without a def runs to eexec",
         "/Encoding 256 array dup 49 /one put\n" + eexec_part,
         true,
         false,
         {{49, "one"}}},
        {"entries that are not codes",
         "/Encoding 256 array dup -1 /m put dup 1.5 /r put dup 37#1 /q put dup 2#102 /p put "
         "dup 8#777 /big put dup 50 (s) put dup 51 /n get def",
         true,
         false,
         {}},
        {"an unterminated string ends the text",
         "/Encoding 256 array dup 50 /two put (abc",
         true,
         false,
         {{50, "two"}}},
    };
    for (const auto& c : cases) {
        builtin_encoding e;
        // A name is planted before the call to prove that the output is reset. No case expects a
        // name at code 3, so a leftover would fail, including in the cases where nothing is found.
        e.names[3] = "left over";
        EXPECT_EQ(type1_encoding(c.program, e), c.found) << c.label;
        EXPECT_EQ(e.standard, c.standard) << c.label;
        expect_names(e, c.names, c.label);
    }
}

// A name of 255 characters is kept whole and one of 300 is dropped, not shortened. The second
// entry also shows that reading goes on after the dropped one.
TEST(Type1Encoding, OverlongNamePlacesNothing) {
    const std::string p =
        "/Encoding 256 array dup 65 /" + std::string(300, 'x') + " put dup 66 /" + std::string(255, 'y') + " put def";
    builtin_encoding e;
    ASSERT_TRUE(type1_encoding(p, e));
    expect_names(e, {{66, std::string(255, 'y')}}, "long names");
}

// Every cut of the program reads a part of the full encoding: each code
// has its full name or none, never a name cut short.
TEST(Type1Encoding, EveryCutReadsAPartOfTheEncoding) {
    // The PFB form is used so that the cuts also fall inside segment headers and leave a segment
    // shorter than its stated length.
    const std::string full = pfb(custom_clear + "currentfile eexec\n", "\x01\x02\x03");
    builtin_encoding whole;
    ASSERT_TRUE(type1_encoding(full, whole));
    for (std::size_t len = 0; len < full.size(); ++len) {
        builtin_encoding e;
        const bool found = type1_encoding(std::string_view(full).substr(0, len), e);
        // The Notice and Comment strings both contain "/Encoding StandardEncoding def", so a cut
        // that made the reader lose track of the parentheses would show up as this flag.
        EXPECT_FALSE(e.standard);
        for (std::size_t c = 0; c < 256; ++c) {
            if (!found) EXPECT_EQ(e.names[c], "") << len;
            // A cut after "dup 66 /Be" must leave code 66 empty, not give it "Be". Comparing with
            // the whole reading catches such a stub without listing what each cut should contain.
            if (!e.names[c].empty()) EXPECT_EQ(e.names[c], whole.names[c]) << "cut at " << len << ", code " << c;
        }
    }
}

// ---------------------------------------------------------------- CFF

std::string card(std::uint32_t v, int n) {
    // Writes the low n bytes of v, high byte first, as CFF and OpenType numbers are stored:
    // card(300, 2) gives 01 2C. Bits above n bytes are dropped silently, so the caller picks an n
    // that fits.
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// An INDEX of the items, with the smallest offSize that fits unless one is
// asked for.
std::string index_of(const std::vector<std::string>& items, int off_size = 0) {
    // An empty INDEX is the two-byte zero count alone, with no offSize and no offsets, even when
    // the caller asks for an offSize.
    if (items.empty()) return card(0, 2);
    // The sum starts at 1 because INDEX offsets count from the byte before the data. It ends as
    // the final and largest offset, which is what decides the smallest offSize.
    std::uint32_t total = 1;
    for (const auto& i : items) total += static_cast<std::uint32_t>(i.size());
    if (off_size == 0) off_size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    std::string s = card(static_cast<std::uint32_t>(items.size()), 2) + card(static_cast<std::uint32_t>(off_size), 1);
    std::uint32_t off = 1;
    s += card(off, off_size);
    // The offset is advanced inside the call, so each number written is the end of one item and
    // the start of the next, giving one more offset than there are items. For "ab" and "c" the
    // result is 00 02, 01, 01 03 04, then the three bytes of data.
    for (const auto& i : items) s += card(off += static_cast<std::uint32_t>(i.size()), off_size);
    for (const auto& i : items) s += i;
    return s;
}

// The prefix 0x1d announces a four-byte integer, so each value takes five bytes whatever its size.
// build_cff relies on that constant width.
std::string int5(std::int32_t v) { return "\x1d" + card(static_cast<std::uint32_t>(v), 4); }

// Written charsets and encodings.
std::string charset0(const std::vector<int>& sids) {
    // The format byte 0 is made by count, since a literal holding only a NUL would convert to an
    // empty string. No length is written: the reader takes it from the glyph count, and .notdef,
    // glyph 0, is not listed.
    std::string s(1, '\0');
    for (int sid : sids) s += card(static_cast<std::uint32_t>(sid), 2);
    return s;
}
// Each pair is a first SID and the number of SIDs that follow it, so {66, 2} covers 66, 67 and 68.
// The formats differ only in the width of that second number: one byte in format 1, two in format
// 2.
std::string charset_ranges(int format, const std::vector<std::pair<int, int>>& ranges) {
    std::string s(1, static_cast<char>(format));
    for (auto [first, left] : ranges)
        s += card(static_cast<std::uint32_t>(first), 2) + card(static_cast<std::uint32_t>(left), format == 1 ? 1 : 2);
    return s;
}
std::string supplements(const std::vector<std::pair<int, int>>& sups) {
    // Without supplements not even a zero count is written, to agree with the clear 0x80 bit in
    // the format byte that encoding0 and encoding1 write.
    if (sups.empty()) return {};
    std::string s = card(static_cast<std::uint32_t>(sups.size()), 1);
    for (auto [code, sid] : sups)
        s += card(static_cast<std::uint32_t>(code), 1) + card(static_cast<std::uint32_t>(sid), 2);
    return s;
}
// The codes belong to glyphs 1, 2, 3 and so on in turn, because .notdef takes none. Supplements
// set the 0x80 bit of the format byte and name their glyph by SID, not by glyph number.
std::string encoding0(const std::vector<int>& codes, const std::vector<std::pair<int, int>>& sups = {}) {
    std::string s = card(sups.empty() ? 0 : 0x80, 1) + card(static_cast<std::uint32_t>(codes.size()), 1);
    for (int c : codes) s += card(static_cast<std::uint32_t>(c), 1);
    return s + supplements(sups);
}
// A range is a first code and the number of codes after it, handed to successive glyphs: {97, 2}
// then {65, 1} gives glyphs 1 to 5 the codes 97, 98, 99, 65 and 66.
std::string encoding1(const std::vector<std::pair<int, int>>& ranges,
                      const std::vector<std::pair<int, int>>& sups = {}) {
    std::string s = card(sups.empty() ? 1 : 0x81, 1) + card(static_cast<std::uint32_t>(ranges.size()), 1);
    for (auto [first, left] : ranges)
        s += card(static_cast<std::uint32_t>(first), 1) + card(static_cast<std::uint32_t>(left), 1);
    return s + supplements(sups);
}

// The defaults describe a small readable font, so a case sets only the fields it is about. Cases
// use designated initializers, which must follow the order of declaration, so moving a field here
// breaks them. An id is written to the Top DICT as it stands, which lets a case give an offset
// that points nowhere.
struct cff_font {
    int glyphs = 4;                    // CharStrings, .notdef included
    int charset_id = 0;                // used when charset is empty
    std::string charset;               // written charset
    int encoding_id = 0;               // used when encoding is empty
    std::string encoding;              // written encoding
    std::vector<std::string> strings;  // String INDEX: SIDs 391, 392, ...
    std::vector<std::string> font_names = {"Test"};
    bool cid = false;
    std::string dict_extra;  // Top DICT entries put first
    std::string dict_tail;   // and last
    int off_size = 0;        // of every INDEX; 0: the smallest
};

// A CFF font: header, Name INDEX, Top DICT INDEX, String INDEX, an empty
// Global Subr INDEX, CharStrings of `glyphs` endchar-only glyphs, then the
// written charset and encoding.  The Top DICT writes its offsets as 5-byte
// integers, so its size does not depend on them.
std::string build_cff(const cff_font& f) {
    // The length of 4 is needed because the second byte is a NUL. The bytes are major version 1,
    // minor version 0, header size 4 and an offSize.
    const std::string header("\x01\x00\x04\x02", 4);
    const std::string names = index_of(f.font_names, f.off_size);
    const std::string strings = index_of(f.strings, f.off_size);
    const std::string gsubrs = card(0, 2);
    // Only the number of glyphs matters to the encoding, so each charstring is the single byte of
    // endchar. With zero glyphs this becomes an empty INDEX.
    const std::string charstrings =
        index_of(std::vector<std::string>(static_cast<std::size_t>(f.glyphs), "\x0e"), f.off_size);
    // Operators 15, 16 and 17 (0x0f, 0x10, 0x11) are charset, Encoding and CharStrings, each after
    // its operand. The pair 0x0c 0x1e is ROS, which marks a CID-keyed font. Because dict_tail
    // comes last, an operand cut short there ends exactly at the end of the DICT.
    auto top = [&](std::int32_t cs_at, std::int32_t charset_at, std::int32_t encoding_at) {
        std::string d = f.dict_extra;
        if (f.cid) d += int5(391) + int5(392) + int5(0) + "\x0c\x1e";
        return index_of(
            {d + int5(charset_at) + "\x0f" + int5(encoding_at) + "\x10" + int5(cs_at) + "\x11" + f.dict_tail},
            f.off_size);
    };
    // The offsets depend on the size of the DICT that holds them, so it is built once with zeros
    // just to be measured. For a three-glyph font with the other defaults the parts are 4 + 9 + 23
    // + 2 + 2, which puts CharStrings at 40; its 10 bytes put the charset at 50.
    const std::size_t top_size = top(0, 0, 0).size();
    const auto cs_at =
        static_cast<std::int32_t>(header.size() + names.size() + top_size + strings.size() + gsubrs.size());
    const auto charset_at = static_cast<std::int32_t>(cs_at + charstrings.size());
    const auto encoding_at = static_cast<std::int32_t>(charset_at + f.charset.size());
    // The order here must match the sums above. A written charset or encoding takes the place of
    // its id, and the encoding stays last, which the damage and cut tests below count on.
    return header + names +
           top(cs_at, f.charset.empty() ? f.charset_id : charset_at, f.encoding.empty() ? f.encoding_id : encoding_at) +
           strings + gsubrs + charstrings + f.charset + f.encoding;
}

// The same CFF as the 'CFF ' table of an OpenType font, after a dummy
// table.
std::string otf_of(const std::string& cff) {
    // After the OTTO tag come the table count 2 and the three search fields that follow from it: 2
    // * 16 = 32, log2 of 2 = 1, and 32 - 32 = 0.
    std::string s = "OTTO" + card(2, 2) + card(32, 2) + card(1, 2) + card(0, 2);
    // The 12-byte header and two 16-byte records end at 44, where the four dummy bytes go, so the
    // CFF data starts at 48. Its own offsets count from the start of the table and need no change.
    const std::uint32_t head_at = 12 + 2 * 16, cff_at = head_at + 4;
    s += "head" + card(0, 4) + card(head_at, 4) + card(4, 4);
    s += "CFF " + card(0, 4) + card(cff_at, 4) + card(static_cast<std::uint32_t>(cff.size()), 4);
    return s + std::string(4, '\0') + cff;
}

// Real, two-byte and 16-bit integer operands and an escaped operator, as a
// font's Top DICT has them (FontMatrix, FontBBox, version).
const std::string rich_dict = std::string("\xf8\x20\x00", 3) +  // version: SID 396 (two-byte form)
                              std::string("\x1e\x0a\x00\x1f\x8b\x8b\x1e\x0a\x00\x1f\x8b\x8b\x0c\x07", 14) +
                              "\x1c\xff\x38\xfb\x10\x1c\x03\xe8\x8b\x05" + "\x1e\xe2\xa2\x5f\x0c\x08";

struct cff_case {
    const char* label;
    cff_font font;
    names_t names;
};

// The labels state the rule each font shows, and the expected maps also prove what is left out. In
// the format 0 supplement case, SID 99 is not in the font and SID 0 is .notdef, so codes 195 and
// 196 get no name.
TEST(CffEncoding, EncodingsCharsetsAndStrings) {
    // Some limits worked out: in the range {254, 3} only 254 and 255 are codes, so the last two
    // glyphs get none. In the SID case the 65145 strings end exactly at SID 65535; the range would
    // go on to 65536 and 65537, which cut to 16 bits would wrongly read as .notdef and space.
    const cff_case cases[] = {
        {"Standard encoding, ISOAdobe charset: the codes whose glyphs the font has",
         {.glyphs = 6},  // SIDs 0..5: .notdef, space .. dollar
         {{32, "space"}, {33, "exclam"}, {34, "quotedbl"}, {35, "numbersign"}, {36, "dollar"}}},
        {"Standard encoding, written charset: only glyphs present",
         {.glyphs = 4, .charset = charset0({109, 149, 66})},
         {{174, "fi"}, {251, "germandbls"}, {97, "a"}}},
        {"format 0 encoding, format 0 charset, custom strings",
         {.glyphs = 5,
          .charset = charset0({34, 391, 109, 392}),
          .encoding = encoding0({65, 66, 12, 200}),
          .strings = {"Gamma.alt", "uni2010"}},
         {{65, "A"}, {66, "Gamma.alt"}, {12, "fi"}, {200, "uni2010"}}},
        {"format 0 encoding with more codes than glyphs",
         {.glyphs = 3, .charset = charset0({34, 35}), .encoding = encoding0({65, 66, 67, 68})},
         {{65, "A"}, {66, "B"}}},
        {"format 1 encoding, format 1 charset whose range overruns the glyph count",
         {.glyphs = 6, .charset = charset_ranges(1, {{66, 2}, {34, 200}}), .encoding = encoding1({{97, 2}, {65, 1}})},
         {{97, "a"}, {98, "b"}, {99, "c"}, {65, "A"}, {66, "B"}}},
        {"format 1 encoding running past code 255",
         {.glyphs = 5, .charset = charset_ranges(2, {{17, 3}}), .encoding = encoding1({{254, 3}})},
         {{254, "zero"}, {255, "one"}}},
        {"format 2 charset, supplements to glyphs present and absent",
         {.glyphs = 4,
          .charset = charset_ranges(2, {{34, 2}}),
          .encoding = encoding0({65, 66, 67}, {{193, 34}, {194, 35}, {195, 99}, {196, 0}})},
         {{65, "A"}, {66, "B"}, {67, "C"}, {193, "A"}, {194, "B"}}},
        {"supplement after format 1 ranges, to a custom string",
         {.glyphs = 3,
          .charset = charset0({391, 392}),
          .encoding = encoding1({{40, 1}}, {{41, 391}}),
          .strings = {"x.sc", "y.sc"}},
         {{40, "x.sc"}, {41, "x.sc"}}},
        {"a SID past the String INDEX names nothing",
         {.glyphs = 3, .charset = charset0({34, 393}), .encoding = encoding0({1, 2}), .strings = {"x", "y"}},
         {{1, "A"}}},
        {"SIDs past 65535 name nothing",
         {.glyphs = 4,
          .charset = charset_ranges(2, {{65535, 2}}),
          .encoding = encoding0({1, 2, 3}),
          .strings = std::vector<std::string>(65535 - 391 + 1, "s")},
         {{1, "s"}}},
        {"Expert subset charset, written encoding",
         {.glyphs = 87, .charset_id = 2, .encoding = encoding0({48, 49, 50, 51})},
         {{48, "space"}, {49, "dollaroldstyle"}, {50, "dollarsuperior"}, {51, "parenleftsuperior"}}},
        {"DICT of every operand form, offSize 4 everywhere",
         {.glyphs = 3,
          .charset = charset0({34, 35}),
          .encoding = encoding0({65, 66}),
          .dict_extra = rich_dict,
          .off_size = 4},
         {{65, "A"}, {66, "B"}}},
        {"offSize 3, a second font in the Name INDEX",
         {.glyphs = 3,
          .charset = charset0({34, 35}),
          .encoding = encoding0({65, 66}),
          .font_names = {"One", "Two"},
          .off_size = 3},
         {{65, "A"}, {66, "B"}}},
    };
    for (const auto& c : cases) {
        const std::string cff = build_cff(c.font);
        // Each font is read twice, bare and as an OpenType table, and must give the same names, so
        // offsets have to be taken from the start of the CFF data and not of the program.
        for (const std::string& program : {cff, otf_of(cff)}) {
            builtin_encoding e;
            ASSERT_TRUE(cff_encoding(program, e)) << c.label;
            // The flag stays false even for fonts that use the predefined Standard encoding. The
            // names are filled in instead, because only those whose glyphs the font has may
            // appear.
            EXPECT_FALSE(e.standard) << c.label;
            expect_names(e, c.names, c.label);
        }
    }
}

TEST(CffEncoding, StandardEncodingMatchesTheAfm) {
    // Times-Roman's metrics give each glyph its StandardEncoding code.
    const std::string afm = shared_file("afm/Times-Roman.afm");
    if (afm.empty()) GTEST_SKIP() << "no shared/afm beside the repository";
    names_t want;
    std::istringstream lines(afm);
    for (std::string line; std::getline(lines, line);) {
        int code = -1;
        char name[64];
        if (std::sscanf(line.c_str(), "C %d ; WX %*d ; N %63s", &code, name) == 2 && code >= 0) want[code] = name;
    }
    ASSERT_EQ(want.size(), 149u);

    // A font of the full ISOAdobe charset with the predefined Standard
    // encoding names exactly the AFM's glyph at every code.
    builtin_encoding e;
    ASSERT_TRUE(cff_encoding(build_cff({.glyphs = 229}), e));
    expect_names(e, want, "Standard encoding, full ISOAdobe charset");
}

// The names of glyphs 1..n-1 of a font with this predefined charset, read
// through a written encoding that gives them codes 1..n-1.
std::vector<std::string> charset_names(int charset_id, int glyphs) {
    // The encoding is one range starting at 1 with glyphs - 2 codes after it, so code and glyph
    // number are equal: 166 glyphs use codes 1 to 165. The count must lie between 2 and 256 for
    // that to fit in single bytes.
    builtin_encoding e;
    EXPECT_TRUE(cff_encoding(
        build_cff({.glyphs = glyphs, .charset_id = charset_id, .encoding = encoding1({{1, glyphs - 2}})}), e));
    // Glyph 0 is dropped, so element i of the result is glyph i + 1.
    return {e.names.begin() + 1, e.names.begin() + glyphs};
}

TEST(CffEncoding, ExpertEncodingReachesItsCharsetsInOrder) {
    // ExpertEncoding gives every glyph of the Expert charset one code, in
    // charset order, and the subset keeps that order.
    for (auto [charset_id, glyphs] : {std::pair{1, 166}, std::pair{2, 87}}) {
        const auto by_gid = charset_names(charset_id, glyphs);
        builtin_encoding e;
        ASSERT_TRUE(cff_encoding(build_cff({.glyphs = glyphs, .charset_id = charset_id, .encoding_id = 1}), e));
        // Collecting the non-empty names by rising code and comparing them with the glyph order
        // checks order and completeness at once: a glyph with two codes or none would change the
        // length of the list.
        std::vector<std::string> by_code;
        for (const auto& n : e.names)
            if (!n.empty()) by_code.push_back(n);
        EXPECT_EQ(by_code, by_gid) << "charset " << charset_id;
        for (const auto& n : by_gid) EXPECT_FALSE(n.empty()) << "charset " << charset_id;
    }
    // Small capitals stand at the lower-case codes, old-style figures at
    // the digits, superior and inferior figures from 200 and 210.
    builtin_encoding e;
    ASSERT_TRUE(cff_encoding(build_cff({.glyphs = 166, .charset_id = 1, .encoding_id = 1}), e));
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(e.names[static_cast<std::size_t>('a' + i)], std::string(1, static_cast<char>('A' + i)) + "small");
    const char* digits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(e.names[static_cast<std::size_t>('0' + i)], std::string(digits[i]) + "oldstyle");
        EXPECT_EQ(e.names[static_cast<std::size_t>(200 + i)], std::string(digits[i]) + "superior");
        EXPECT_EQ(e.names[static_cast<std::size_t>(210 + i)], std::string(digits[i]) + "inferior");
    }
    // Index 1 is glyph 2, and index 85 is glyph 86, the last of the 87 in the subset.
    EXPECT_EQ(charset_names(1, 166)[1], "exclamsmall");
    EXPECT_EQ(charset_names(2, 87)[85], "commainferior");
}

TEST(CffEncoding, StandardStringsAreGlyphListNamesAndDistinct) {
    // Read SIDs 1..390 back through format 2 charsets of 255 consecutive
    // SIDs.  Apart from the version and weight strings at the end, every
    // one is a name of the Adobe Glyph List: a typo in the table shows.
    std::vector<std::string> strings = {".notdef"};
    // Two fonts are enough: the first covers SIDs 1 to 255, the second 256 to 510. Each has 256
    // glyphs, the most for which code and glyph number can stay equal.
    for (int first : {1, 256}) {
        builtin_encoding e;
        ASSERT_TRUE(cff_encoding(
            build_cff({.glyphs = 256, .charset = charset_ranges(2, {{first, 254}}), .encoding = encoding1({{1, 254}})}),
            e));
        // The second bound stops at SID 390, since the font has no strings of its own for 391 and
        // up. The passes add 255 and 135 names, which with .notdef makes the 391 asserted below.
        for (int c = 1; c < 256 && first + c - 1 < 391; ++c) strings.push_back(e.names[static_cast<std::size_t>(c)]);
    }
    ASSERT_EQ(strings.size(), 391u);
    const std::vector<std::string> tail = {"001.000", "001.001", "001.002", "001.003", "Black", "Bold",
                                           "Book",    "Light",   "Medium",  "Regular", "Roman", "Semibold"};
    EXPECT_EQ(std::vector<std::string>(strings.end() - 12, strings.end()), tail);
    EXPECT_EQ(std::set<std::string>(strings.begin(), strings.end()).size(), 391u);
    EXPECT_EQ(strings[34], "A");
    EXPECT_EQ(strings[229], "exclamsmall");
    EXPECT_EQ(strings[378], "Ydieresissmall");

    const std::string agl = shared_file("agl/glyphlist.txt");
    // The skip stands here, after the checks that need no outside file, so those still run when
    // the list is absent.
    if (agl.empty()) GTEST_SKIP() << "no shared/agl beside the repository";
    std::set<std::string> glyph_list;
    std::istringstream lines(agl);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') glyph_list.insert(line.substr(0, line.find(';')));
    // Stops at SID 378, because the twelve strings from 379 on are the version and weight names
    // compared with `tail` above.
    for (std::size_t sid = 1; sid < 379; ++sid)
        EXPECT_TRUE(glyph_list.count(strings[sid])) << sid << " " << strings[sid];
}

// Most cases differ from a readable font in one place, so that a refusal can be put down to that
// place. All of them must return false and leave no names behind.
TEST(CffEncoding, NotReadable) {
    const cff_font good = {.glyphs = 3, .charset = charset0({34, 35}), .encoding = encoding0({65, 66})};
    // Changes one byte of a freshly built font. The fixed positions used below follow from the
    // layout: byte 0 is the major version, 2 the header size, 4 and 5 the Name INDEX count, 6 its
    // offSize, and 7 and 8 its two offsets.
    auto patched = [&](std::size_t at, char to) {
        std::string s = build_cff(good);
        s[at] = to;
        return s;
    };
    std::string otf_without_cff = otf_of(build_cff(good));
    // The record of the CFF table is the second one, at 12 + 16 = 28, and its first four bytes are
    // the tag.
    otf_without_cff.replace(12 + 16, 4, "CFX ");
    std::string otf_cff_past_end = otf_of(build_cff(good));
    // Within a record the length stands 12 bytes in, after tag, checksum and offset. A length of
    // 65536 runs far beyond this small font.
    otf_cff_past_end.replace(12 + 16 + 12, 4, card(0x10000, 4));
    const std::string enc = build_cff(good);
    // The charset and encoding are the last two parts, so their positions are found by counting
    // back from the end: 59 - 4 = 55 for the encoding and 55 - 5 = 50 for the charset.
    const std::size_t encoding_at = enc.size() - good.encoding.size();
    const std::size_t charset_at = encoding_at - good.charset.size();

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"CID-keyed", build_cff({.glyphs = 3, .charset = charset0({34, 35}), .cid = true})},
        {"major version 2", patched(0, '\x02')},
        {"header size 3", patched(2, '\x03')},
        {"no font in the Name INDEX", build_cff({.glyphs = 3, .font_names = {}})},
        {"Name INDEX offSize 0", patched(6, '\x00')},
        {"Name INDEX offSize 5", patched(6, '\x05')},
        {"Name INDEX final offset past the end", patched(8, '\x7f')},
        {"reserved byte in the Top DICT", build_cff({.glyphs = 3, .dict_extra = "\xff"})},
        {"escape cut off at the Top DICT's end", build_cff({.glyphs = 3, .dict_tail = "\x8b\x0c"})},
        {"16-bit integer cut off", build_cff({.glyphs = 3, .dict_tail = std::string("\x1c\x00", 2)})},
        {"32-bit integer cut off", build_cff({.glyphs = 3, .dict_tail = std::string("\x1d\x00\x00\x00", 4)})},
        {"two-byte integer cut off", build_cff({.glyphs = 3, .dict_tail = "\xfa"})},
        {"real without its end nibble", build_cff({.glyphs = 3, .dict_tail = "\x1e\x12\x34"})},
        {"more than 48 operands", build_cff({.glyphs = 3, .dict_extra = std::string(49, '\x8b') + "\x05"})},
        {"charset with two operands", build_cff({.glyphs = 3, .dict_extra = "\x8b\x8b\x0f"})},
        {"no glyphs", build_cff({.glyphs = 0})},
        {"charset past the end", build_cff({.glyphs = 3, .charset_id = 100000})},
        {"charset format 3", patched(charset_at, '\x03')},
        {"encoding past the end", build_cff({.glyphs = 3, .encoding_id = 100000})},
        {"encoding format 2", patched(encoding_at, '\x02')},
        {"encoding claims more codes than written", patched(encoding_at + 1, '\x09')},
        {"supplements flagged but not written", patched(encoding_at, '\x80')},
        {"OpenType without a CFF table", otf_without_cff},
        {"OpenType CFF table past the end", otf_cff_past_end},
    };
    for (const auto& [label, program] : cases) {
        builtin_encoding e;
        // Code 65 is one that the intact font would name, and the planted value must be gone after
        // the failure: a refused program has to leave the names empty, not untouched.
        e.names[65] = "stale";
        EXPECT_FALSE(cff_encoding(program, e)) << label;
        expect_names(e, {}, label);
    }
    // A charset with two operands is refused; the same DICT with one is
    // taken (the guard against a patched builder).
    builtin_encoding e;
    // The byte 0x8b is the operand 0, as one-byte integers are stored with 139 added, so the DICT
    // begins with a charset entry of 0 and meets the usual one later.
    EXPECT_TRUE(cff_encoding(build_cff({.glyphs = 3, .dict_extra = "\x8b\x0f"}), e));
}

// Everything a CFF font's encoding needs lies within it, the encoding
// last: every cut fails, every damaged byte is survived.
TEST(CffEncoding, CutsFailAndDamageIsSurvived) {
    // The last charset range offers four SIDs, but after glyphs 1 and 2 only three glyphs remain,
    // so it stops at SID 36. The supplements give the two custom strings a second code each, and
    // the SID of the last one forms the final bytes of the file.
    const cff_font f = {.glyphs = 6,
                        .charset = charset_ranges(1, {{391, 1}, {34, 3}}),
                        .encoding = encoding1({{65, 2}, {100, 1}}, {{120, 391}, {121, 392}}),
                        .strings = {"one.alt", "two.alt"},
                        .dict_extra = rich_dict};
    const std::string full = build_cff(f);
    builtin_encoding whole;
    ASSERT_TRUE(cff_encoding(full, whole));
    expect_names(
        whole,
        {{65, "one.alt"}, {66, "two.alt"}, {67, "A"}, {100, "B"}, {101, "C"}, {120, "one.alt"}, {121, "two.alt"}},
        "full");
    for (std::size_t len = 0; len < full.size(); ++len) {
        builtin_encoding e;
        EXPECT_FALSE(cff_encoding(std::string_view(full).substr(0, len), e)) << "cut at " << len;
    }
    // The values include small counts, the DICT prefixes for escapes, integers and reals, and
    // bytes at the edges of the signed and unsigned ranges, so damage hits sizes, offsets and
    // operators alike.
    for (std::size_t at = 0; at < full.size(); ++at)
        for (char to : {'\x00', '\x01', '\x0c', '\x1c', '\x1d', '\x1e', '\x7f', '\x80', '\xff'}) {
            std::string s = full;
            s[at] = to;
            builtin_encoding e;
            // Either result is accepted, since some changes still leave a readable font. What must
            // hold after a success is that no name is longer than 255 bytes.
            if (cff_encoding(s, e))
                for (const auto& n : e.names) EXPECT_LE(n.size(), 255u);
        }
}

}  // namespace
