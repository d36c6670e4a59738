// The positional scanners over raw bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "foundation/scan.h"

using namespace tessary;
using namespace std::string_literals;

// setlocale returns null and changes nothing for a locale that is not installed, so the last
// installed name stays in force. All 256 byte values are then checked against plain ranges. The
// zero byte is not white space here.
TEST(ByteClasses, ArePosixWhateverTheLocale) {
    // Locales in which isspace or isalpha accept bytes above 0x7F, when installed.
    for (const char* name : {"en_US.ISO-8859-1", "de_DE.ISO-8859-1", "C.UTF-8", "en_US.UTF-8"})
        std::setlocale(LC_ALL, name);
    // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
    for (int c = 0; c < 256; ++c) {
        bool ws = c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20;
        bool digit = c >= '0' && c <= '9';
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(is_ws(static_cast<unsigned char>(c)), ws) << c;
        EXPECT_EQ(is_digit(static_cast<unsigned char>(c)), digit) << c;
        EXPECT_EQ(is_alnum(static_cast<unsigned char>(c)), digit || alpha) << c;
    }
    // A no-break space is not white space, so it does not separate tokens.
    std::int64_t pos = 0;
    // The literal is split because a hex escape takes as many hex digits as follow, and the 5
    // would become part of it.
    EXPECT_EQ(parse_int_at("\xA0" "5", pos), -1);
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_ALL, "C");
}

// The PDF format's classes differ from the POSIX ones on two bytes: NUL is
// white space and VT is a regular byte.
TEST(ByteClasses, PdfFormatsOwnForObjectsAndFontPrograms) {
    const std::string delimiters = "()<>[]{}/%";
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        bool white = c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
        bool delim = delimiters.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(is_pdf_white(b), white) << c;
        EXPECT_EQ(is_pdf_delim(b), delim) << c;
        EXPECT_EQ(is_pdf_regular(b), !white && !delim) << c;
    }
    EXPECT_TRUE(is_ws(0x0B) && is_pdf_regular(0x0B));
    EXPECT_TRUE(!is_ws(0x00) && is_pdf_white(0x00));
}

// The want field is 1 when the keyword stands at pos as a whole word, otherwise 0.
struct kw_case {
    std::string text;
    std::int64_t pos;
    const char* kw;
    int want;
};

// A match needs a boundary on both sides, and either end of the text counts as one. A negative
// position gives 0 instead of a read before the text.
TEST(KwAt, WordBoundaries) {
    const kw_case cases[] = {
        {"startxref", 5, "xref", 0},   // preceded by 't'
        {"endobj", 3, "obj", 0},
        {"obj 1", 0, "obj", 1},        // start of text is a boundary
        {"stream_x", 0, "stream", 0},  // '_' blocks it
        {"stream<", 0, "stream", 1},
        {"stream\r\n", 0, "stream", 1},
        {"xstream", 1, "stream", 0},
        {"a stream", 2, "stream", 1},  // range end is a boundary
        {"strea", 0, "stream", 0},     // too short
        {"stream", -1, "stream", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kw_at(c.text, c.pos, c.kw), c.want) << c.text << " @" << c.pos;
}

// Spellings inside longer words are passed over: in "startxref 12 xref" the one at 5 follows a
// letter, so the answer is 13. Starting at 1 skips the first endobj and finds the one at 7. A
// negative start counts as 0.
TEST(FindKw, FirstWholeWord) {
    EXPECT_EQ(find_kw("startxref 12 xref", 0, "xref"), 13);
    EXPECT_EQ(find_kw("endobj endobj", 1, "endobj"), 7);
    EXPECT_EQ(find_kw("obj", 0, "endobj"), -1);
    EXPECT_EQ(find_kw("ab obj", -5, "obj"), 3);
}

// The search is limited to start and end, where end may lie beyond the text. The name is given
// without its slash, and want is the offset of that slash, or -1.
struct name_case {
    std::string text;
    std::int64_t start, end;
    const char* name;
    std::int64_t want;
};

// A name counts only if a terminator or the end of the range follows. In "/TypeX /Type " the first
// candidate is followed by X, so the search goes on to 7. Starting at 1 in "/Type" misses the
// slash and finds nothing.
TEST(FindName, NamesAndTerminators) {
    const name_case cases[] = {
        {"<</Type/Page>>", 0, 100, "Type", 2},
        {"<</Types 1>>", 0, 100, "Type", -1},
        {"(/Type)", 0, 100, "Type", -1},        // ')' is no terminator
        {"<< /Type", 0, 100, "Type", 3},        // ends exactly at the range end
        {"<< /Type /Page", 0, 8, "Type", 3},    // end inside n: the limit is 8
        {"/Type%c", 0, 100, "Type", 0},
        {"/TypeX /Type ", 0, 100, "Type", 7},
        {"/Type", 1, 100, "Type", -1},
        {"/Typ", 0, 100, "Type", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_name(c.text, c.start, c.end, c.name), c.want) << c.text;
}

// The text runs from the opening "<<" to its matching ">>", nested dictionaries included. A ">>"
// inside a string does not count, and parentheses nest, so "(a(b)c>>)" is one string. Without a
// matching end there is no result.
TEST(DictTextAt, Extents) {
    struct {
        std::string text;
        std::int64_t pos;
        const char* want;  // null: none
    } cases[] = {
        {"<< /A << /B 1 >> /C (a>>b) >> trailing", 0, "<< /A << /B 1 >> /C (a>>b) >>"},
        {"<</A (x)>>", 0, "<</A (x)>>"},
        {"<</A 1", 0, nullptr},
        {"< /A >", 0, nullptr},
        {"x<</A (\\)>>)>>", 1, "<</A (\\)>>)>>"},  // escaped parenthesis inside the string
        {"<</A (a(b)c>>)>>", 0, "<</A (a(b)c>>)>>"},
        {"<", 0, nullptr},
    };
    for (const auto& c : cases) {
        auto got = dict_text_at(c.text, c.pos);
        if (c.want) {
            // An ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.want);
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

// The result is the offset of the keyword after the first complete dictionary, with white space
// allowed between them. In the first text the dictionary takes 13 bytes and the line break two,
// hence 15. Other bytes before "<<" are skipped, as in the junk row.
TEST(DictStreamKw, KeywordAfterTheDictionary) {
    std::string ok = "<</Length 5>>\r\nstream\r\nabcde";
    EXPECT_EQ(dict_stream_kw(ok, 0), 15);
    EXPECT_EQ(dict_stream_kw("<</Length 5>> endobj", 0), -1);
    EXPECT_EQ(dict_stream_kw("<</A (x)>>stream", 0), 10);
    EXPECT_EQ(dict_stream_kw("junk <</A <</B 1>> >> stream", 0), 22);
    EXPECT_EQ(dict_stream_kw("<</A (x>>stream)", 0), -1);   // string runs to the end
    EXPECT_EQ(dict_stream_kw("<</A 1>", 0), -1);            // '>' as the last byte
    EXPECT_EQ(dict_stream_kw(">> <</A 1>> stream", 0), -1);  // ">>" before any "<<"
}

// A failure returns -1, which is also a valid value, so only the unmoved position tells them
// apart. On success it stops after the last digit: "  -42 0 R" leaves it at 5. A sign must be
// followed directly by a digit.
TEST(ParseIntAt, SignsDigitsAndFailures) {
    struct {
        std::string text;
        std::int64_t want, pos_after;
    } cases[] = {
        {"  -42 0 R", -42, 5},
        {"- 42", -1, 0},
        {"abc", -1, 0},
        {"+7", 7, 2},
        {"12.5", 12, 2},
        {"   ", -1, 0},
        {"-", -1, 0},
    };
    for (const auto& c : cases) {
        std::int64_t pos = 0;
        EXPECT_EQ(parse_int_at(c.text, pos), c.want) << c.text;
        EXPECT_EQ(pos, c.pos_after) << c.text;
    }
    // Starting at the very end of the text is a failure too and leaves the position alone.
    std::int64_t pos = 3;
    EXPECT_EQ(parse_int_at("123", pos), -1);
    EXPECT_EQ(pos, 3);
}

// Too many digits do not fail: all are consumed and the value wraps modulo 2 to the 64th.
TEST(ParseIntAt, OverflowWrapsWithoutUndefinedBehaviour) {
    std::string digits(30, '9');
    std::int64_t pos = 0;
    std::uint64_t want = 0;
    // The expected value is built in unsigned arithmetic, where wrapping is defined; the same loop
    // on a signed type would be undefined behaviour.
    for (int i = 0; i < 30; ++i) want = want * 10u + 9u;
    EXPECT_EQ(parse_int_at(digits, pos), static_cast<std::int64_t>(want));
    EXPECT_EQ(pos, 30);
    pos = 0;
    // The magnitude of this number is one more than INT64_MAX, so it cannot be held as a positive
    // signed value before negating.
    EXPECT_EQ(parse_int_at("-9223372036854775808", pos), INT64_MIN);
    pos = 0;
    EXPECT_EQ(read_int_adv(digits, pos), static_cast<std::int64_t>(want));
}

// Unlike parse_int_at this reader takes no sign, so " +3" fails and the position stays at 0,
// before the space. After 17 it stands at 5, ready for the next number.
TEST(ReadIntAdv, NoSign) {
    std::int64_t pos = 0;
    EXPECT_EQ(read_int_adv(" +3", pos), -1);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(read_int_adv(" \n 17 4", pos), 17);
    EXPECT_EQ(pos, 5);
    pos = 7;
    EXPECT_EQ(read_int_adv(" \n 17 4", pos), -1);
}

// Only the object number is returned, and -1 means no reference. Object 0 and a negative
// generation are refused, and the space before R is optional. A letter after R spoils the match
// but '_' does not, whereas kw_at treats '_' as part of a word.
TEST(ParseRefAt, References) {
    struct {
        std::string text;
        std::int64_t pos;
        obj_ref want;
    } cases[] = {
        {"5 0 R", 0, 5},   {"12 0R", 0, 12},  {" +12 0 R", 0, 12}, {"12 R", 0, -1},
        {"0 0 R", 0, -1},  {"12 0 Rx", 0, -1}, {"5 0 obj", 0, -1}, {"5 0 R", 0, 5},
        {"5 0 R]", 0, 5},  {"x 7 0 R", 1, 7}, {"5 -1 R", 0, -1},  {"12 0 R_", 0, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ref_at(c.text, c.pos), c.want) << c.text;
    // The range ends right after the R.
    EXPECT_EQ(parse_ref_at(std::string_view("5 0 R 9", 5), 0), 5);
}

// The reader adds each decimal digit times a scale that shrinks by 0.1. The value for 3.14 is
// written out as those same steps, since the literal 3.14 might differ in its last bit. Exponents
// are not read: "1e5" gives 1 and stops at the e.
TEST(ParseDoubleAt, DigitByDigitAccumulation) {
    struct {
        std::string text;
        double want;
        std::int64_t pos_after;  // 0 with want 0.0: failure
    } cases[] = {
        {"-.5]", -0.5, 3},
        {"3.14abc", 3.0 + 1 * 0.1 + 4 * (0.1 * 0.1), 4},
        {"1e5", 1.0, 1},
        {"5.", 5.0, 2},
        {".", 0.0, 0},
        {"-", 0.0, 0},
        {"+.", 0.0, 0},
        {"  +2.50 ", 2.5, 7},
    };
    for (const auto& c : cases) {
        std::int64_t pos = 0;
        double got = parse_double_at(c.text, pos);
        EXPECT_EQ(got, c.want) << c.text;  // exact: the same operations in the same order
        EXPECT_EQ(pos, c.pos_after) << c.text;
    }
}

// Two opposite corners in any order become the lower corner with width and height: -5.5 3 4.5 -7
// gives x -5.5, y -7 and 10 by 10. With fewer than four numbers the outputs are not written.
TEST(ParseBox, FourNumbersNormalised) {
    struct {
        std::string text;
        bool written;
        double x, y, w, h;
    } cases[] = {
        {"[612 792 0 0]", true, 0, 0, 612, 792},
        {"[0 0 612]", false, 0, 0, 0, 0},
        {"[0 0 612 - 792]", true, 0, 0, 612, 0},  // the lone '-' counts as 0.0
        {"[10 20 110 220]", true, 10, 20, 100, 200},
        {"[ -5.5 3 4.5 -7 ]", true, -5.5, -7, 10, 10},
        {"[]", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1 for any output, so a value still at -1 shows that parse_box did not
        // write it.
        double x = -1, y = -1, w = -1, h = -1;
        parse_box(c.text, 0, x, y, w, h);
        if (c.written) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        } else {
            EXPECT_EQ(x, -1) << c.text;
            EXPECT_EQ(h, -1) << c.text;
        }
    }
}
