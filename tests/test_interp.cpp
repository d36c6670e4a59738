// The content-stream interpreter: tokens, operators, matrices, images and
// the limits, driven directly with a hand-set font list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

// Holds copies of what a run produced, so a test can look at them after the interp record has been
// freed. The text is a std::string because page_text.view() only refers to the record's own
// storage.
struct outcome {
    std::vector<word> words;
    std::vector<image> images;
    std::string text;
};

// Runs content with F1 = Helvetica (with a base font) and F2 = Courier in
// the font list, ends the last word and collects what the page would get.
outcome interpret(std::string_view content) {
    // Uses a fresh record per call, so no font, matrix or open word carries over from one table
    // case to the next.
    interp in;
    std::strcpy(in.fonts[0].name, "F1");
    in.fonts[0].widths = helvetica_widths;
    in.fonts[0].has_base_font = 1;
    std::strcpy(in.fonts[1].name, "F2");
    in.fonts[1].widths = courier_widths;
    in.fonts[1].has_base_font = 1;
    in.font_count = 2;
    interp_run(in, content);
    // Content such as "(a) Tj" without ET leaves its word open after interp_run, and an open word
    // is not yet in words. Without this call such cases would come back without their last word.
    interp_flush_word(in);
    // Has to come before interp_free, which empties both vectors and resets page_text.data to
    // null.
    outcome o{in.words, in.images, std::string(in.page_text.view())};
    interp_free(in);
    return o;
}

// Reduces words to their strings, in the order they were ended, so a case can compare the whole
// list at once, count and order included.
std::vector<std::string> texts(const outcome& o) {
    std::vector<std::string> t;
    for (const word& w : o.words) t.push_back(w.text);
    return t;
}

// Builds std::string objects from the image names, so that comparison goes by characters.
std::vector<std::string> names(const outcome& o) {
    std::vector<std::string> t;
    for (const image& im : o.images) t.emplace_back(im.name);
    return t;
}

using strings = std::vector<std::string>;

}  // namespace

TEST(Interp, HelloWorldInHelvetica) {
    outcome o = interpret("BT /F1 12 Tf 72 700 Td (Hello World) Tj ET");
    ASSERT_EQ(texts(o), (strings{"Hello", "World"}));
    // A space follows each ended word in the page text, including the last, hence the trailing
    // blank.
    EXPECT_EQ(o.text, "Hello World ");
    // H e l l o = 722 + 556 + 222 + 222 + 556 thousandths of 12 points.
    const word& hello = o.words[0];
    EXPECT_DOUBLE_EQ(hello.x, 72);
    // The box starts a fifth of the font size below the baseline, here 700 - 2.4 = 697.6, and is
    // 1.1 times the font size high.
    EXPECT_DOUBLE_EQ(hello.y, 700 - 0.2 * 12);
    EXPECT_NEAR(hello.w, 2.278 * 12, 1e-9);
    EXPECT_NEAR(hello.h, 13.2, 1e-12);
    EXPECT_DOUBLE_EQ(hello.font_size, 12);
    // The space advances too: World starts after Hello plus 278 thousandths.
    EXPECT_NEAR(o.words[1].x, 72 + (2.278 + 0.278) * 12, 1e-9);
    EXPECT_DOUBLE_EQ(o.words[1].y, hello.y);
}

// Words and page text are given separately because they can differ: a line feed inside a string
// ends the word and also goes into the page text, giving "A \nB " for the words A and B.
struct word_case {
    const char* name;
    std::string content;
    strings words;
    std::string text;
};

// Kerns are judged by magnitude: above 150 in either direction ends the word, so -200 and 151
// split "Hello" while -20 and 150 do not. Showing a string with Tj uses it up, which is why a
// second Tj adds nothing.
TEST(Interp, WordsAndPageText) {
    const word_case cases[] = {
        {"second Tj shows nothing", "BT (abc) Tj Tj ET", {"abc"}, "abc "},
        {"Tj in a row join one word", "BT (ab) Tj (cd) Tj ET", {"abcd"}, "abcd "},
        {"small kern keeps the word", "BT [(Hel) -20 (lo)] TJ ET", {"Hello"}, "Hello "},
        {"wide kern ends the word", "BT [(Hel) -200 (lo)] TJ ET", {"Hel", "lo"}, "Hel lo "},
        {"positive wide kern too", "BT [(Hel) 151 (lo)] TJ ET", {"Hel", "lo"}, "Hel lo "},
        {"kern of exactly 150 keeps it", "BT [(Hel) 150 (lo)] TJ ET", {"Hello"}, "Hello "},
        {"hex strings in arrays", "BT [<48 65> -300 <6C6C6F>] TJ ET", {"He", "llo"}, "He llo "},
        {"array strings show whatever follows", "[(x)] foo", {"x"}, "x "},
        {"apostrophe ends the word", "BT (A) Tj (B) ' ET", {"A", "B"}, "A B "},
        {"double quote too", "BT (A) Tj 1 2 (B) \" ET", {"A", "B"}, "A B "},
        {"comment hides operators", "% BT (x) Tj ET\n", {}, ""},
        {"comment ends at CR", "%c\r(y) Tj", {"y"}, "y "},
        {"latest string is pending", "(a) (b) Tj", {"b"}, "b "},
        {"hex string pending", "<4142> Tj", {"AB"}, "AB "},
        {"<< is not a string", "<< /A 1 >> (a) Tj", {"a"}, "a "},
        // Only the first "<" of "<<" is skipped; the second is read on its own.
        {"second < of << is looked at again", "<<41>> Tj", {"A"}, "A "},
        {"operators match exactly", "(a) Tjx (b) tj", {}, ""},
        {"Tf does not end the word", "BT (A) Tj /F1 24 Tf (B) Tj ET", {"AB"}, "AB "},
        {"Td ends the word", "BT (A) Tj 0 0 Td (B) Tj ET", {"A", "B"}, "A B "},
        {"ET ends the word", "BT (A) Tj ET BT (B) Tj ET", {"A", "B"}, "A B "},
        {"line feed in a string", "(A\\nB) Tj", {"A", "B"}, "A \nB "},
        {"array runs to the end", "BT [(ab", {"ab"}, "ab "},
        {"unterminated string", "(unterminated", {}, ""},
        {"an array number never reaches the operands", "(a) [ 5 ] Tj", {"a"}, "a "},
    };
    for (const auto& c : cases) {
        outcome o = interpret(c.content);
        EXPECT_EQ(texts(o), c.words) << c.name;
        EXPECT_EQ(o.text, c.text) << c.name;
    }
}

// Expected box of the first word. Its height is not listed, since the loop derives it from size,
// and y already includes the drop of 0.2 times size below the baseline.
struct place_case {
    const char* name;
    std::string content;
    double x, y, w;  // of the first word
    double size;
};

// In the first case Td moves within the scaled text space: x = 100 + 2 × 5 = 110 and y = 100 + 2 ×
// 6 = 112, less 0.2 × 10 for the descent, gives 110. Cases without Tf run at 12 points, so one
// glyph is 6 wide. An unknown font name still changes the size: 0.667 × 20 = 13.34.
TEST(Interp, TextPositions) {
    // Without a font each glyph is 0.5 em wide; F1 is Helvetica (A = 667).
    const place_case cases[] = {
        {"Tm then Td in text space", "BT /F1 10 Tf 2 0 0 2 100 100 Tm 5 6 Td (A) Tj ET", 110, 110, 6.67, 10},
        {"cm before BT", "1 0 0 1 50 60 cm BT (A) Tj ET", 50, 60 - 2.4, 6, 12},
        {"Tm is multiplied by the CTM", "2 0 0 2 0 0 cm BT 1 0 0 1 10 10 Tm (A) Tj ET", 20, 20 - 2.4, 6, 12},
        // The second glyph lands at 20 + 2 × 6, its end adds 6 unscaled.
        {"advance scaled, end unscaled", "2 0 0 2 0 0 cm BT 1 0 0 1 10 10 Tm (AB) Tj ET", 20, 20 - 2.4, 18, 12},
        {"TD sets the leading", "BT 0 -20 TD T* (A) Tj ET", 0, -40 - 2.4, 6, 12},
        {"TL sets the leading", "BT 30 TL T* (A) Tj ET", 0, -30 - 2.4, 6, 12},
        {"default leading 14", "BT (x) ' ET", 0, -14 - 2.4, 6, 12},
        {"unknown font keeps the current one", "BT /F1 10 Tf /Nope 20 Tf (A) Tj ET", 0, -4, 13.34, 20},
        {"font switch to Courier", "BT /F2 10 Tf (AV) Tj ET", 0, -2, 12, 10},
        {"Td needs two operands", "BT 5 Td (A) Tj ET", 0, -2.4, 6, 12},
        {"Td uses the last two", "BT 1 2 3 4 Td (A) Tj ET", 3, 4 - 2.4, 6, 12},
        {"q/Q keep the font size", "BT /F1 10 Tf q /F1 20 Tf Q (A) Tj ET", 0, -4, 13.34, 20},
        {"Q does not restore the text matrix", "BT q 10 10 Td Q (A) Tj ET", 10, 10 - 2.4, 6, 12},
        {"the word keeps the size at its end", "BT (A) Tj /F1 24 Tf (B) Tj ET", 0, -4.8, 6 + 0.667 * 24, 24},
    };
    for (const auto& c : cases) {
        outcome o = interpret(c.content);
        // ASSERT rather than EXPECT, because the lines below index words[0]. A failure leaves the
        // test, so later cases are not run.
        ASSERT_FALSE(o.words.empty()) << c.name;
        EXPECT_NEAR(o.words[0].x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(o.words[0].y, c.y, 1e-9) << c.name;
        EXPECT_NEAR(o.words[0].w, c.w, 1e-9) << c.name;
        EXPECT_NEAR(o.words[0].h, 1.1 * c.size, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(o.words[0].font_size, c.size) << c.name;
    }
}

// The names list covers all images of a case, but the box describes just the last one.
struct image_case {
    const char* name;
    std::string content;
    strings names;
    double x, y, w, h;  // of the last image
};

// Gives "1 2 3 ... n " with a blank at the end, so an operator can be appended directly. With n =
// 40 the operands stop at 32 and cm takes the last six kept, 27 to 32: x = 31, y = 32, width 27 +
// 29 = 56, height 28 + 30 = 58.
std::string many_numbers(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + " ";
    return s;
}

// 33 saves, each after one more unit of translation: the 33rd saves nothing.
std::string thirty_three_q() {
    std::string s;
    // After the loop x is 33, and the final cm makes it 34. The first Q goes back to the 32nd
    // save, so A lands at 32, and the second to the 31st, so B lands at 31. Had the 33rd q been
    // saved, A would be at 33.
    for (int i = 0; i < 33; ++i) s += "1 0 0 1 1 0 cm q ";
    return s + "1 0 0 1 1 0 cm Q /A Do Q /B Do";
}

// A placement is the unit square sent through the CTM, reported by its lower left corner and
// positive sizes: "-50 0 0 -40 100 100" spans 50 to 100 and 60 to 100. A new cm applies before the
// existing CTM, so scaling by 2 after a move to (10, 20) leaves the corner at (10, 20).
TEST(Interp, ImagePlacements) {
    const image_case cases[] = {
        {"cm places the unit square", "2 0 0 3 100 200 cm /Im1 Do", {"Im1"}, 100, 200, 2, 3},
        {"below one point becomes 32", "0.5 0 0 0.5 10 10 cm /Im1 Do", {"Im1"}, 10, 10, 32, 32},
        {"q/Q restore the CTM", "q 2 0 0 2 0 0 cm Q /Im1 Do", {"Im1"}, 0, 0, 1, 1},
        {"flipped placement", "-50 0 0 -40 100 100 cm /X Do", {"X"}, 50, 60, 50, 40},
        {"cm multiplies onto the CTM", "1 0 0 1 10 20 cm 2 0 0 2 0 0 cm /X Do", {"X"}, 10, 20, 2, 2},
        {"white space before Do", "/X \n\t Do", {"X"}, 0, 0, 1, 1},
        {"Do right after the name", "/X/Y Do", {"Y"}, 0, 0, 1, 1},
        {"/Im-1 Do records nothing", "/Im-1 Do", {}, 0, 0, 0, 0},
        {"name cut to 31", "/" + std::string(40, 'n') + " Do", {std::string(31, 'n')}, 0, 0, 1, 1},
        {"64-character name is not taken", "/A Tf /" + std::string(64, 'n') + " Do", {"A"}, 0, 0, 1, 1},
        {"only the first 32 operands", many_numbers(40) + "cm /I Do", {"I"}, 31, 32, 56, 58},
        {"cm with five operands", "1 2 3 4 5 cm /I Do", {"I"}, 0, 0, 1, 1},
        {"33 q in a row", thirty_three_q(), {"A", "B"}, 31, 0, 1, 1},
        {"Q on an empty stack", "Q Q 3 0 0 3 0 0 cm Q /I Do", {"I"}, 0, 0, 3, 3},
        {"inline image data is not tokenized",
         "BI /W 4 /H 4 /BPC 8 /CS /G ID \x01(abc) Tj /X Do [\xff\x00 EI /Im1 Do"s, {"InlineImage", "Im1"}, 0, 0, 1, 1},
        {"inline image placed by the CTM", "4 0 0 5 1 2 cm BI ID xxxx EI", {"InlineImage"}, 1, 2, 4, 5},
        {"BI without EI ends the content", "BI /W 1 ID abc /X Do", {"InlineImage"}, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        outcome o = interpret(c.content);
        EXPECT_EQ(names(o), c.names) << c.name;
        // Matters most for the inline image whose data contains "(abc) Tj": a word here would mean
        // that the data had been read as operators.
        EXPECT_TRUE(o.words.empty()) << c.name;
        // Cases that expect no image carry zeros as their box, which must not be compared, and
        // back() needs a non-empty vector.
        if (o.images.empty() || c.names.empty()) continue;
        const image& im = o.images.back();
        EXPECT_DOUBLE_EQ(im.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(im.y, c.y) << c.name;
        EXPECT_DOUBLE_EQ(im.w, c.w) << c.name;
        EXPECT_DOUBLE_EQ(im.h, c.h) << c.name;
    }
    // The 33-q case: the first Q restores the 32nd save (32 units), the next the 31st.
    outcome o = interpret(thirty_three_q());
    // The table checks the box of B alone, so the position of A needs this second run.
    ASSERT_EQ(o.images.size(), 2u);
    EXPECT_DOUBLE_EQ(o.images[0].x, 32);
}

// Forty distinct names make the list grow, and the last one, I39, shows that an entry added after
// the growth is intact.
TEST(Interp, AddImageGrowsPastSixteen) {
    std::string content;
    for (int i = 0; i < 40; ++i) content += "/I" + std::to_string(i) + " Do ";
    outcome o = interpret(content);
    ASSERT_EQ(o.images.size(), 40u);
    EXPECT_STREQ(o.images[39].name, "I39");
}

TEST(Interp, FreeEmptiesEverything) {
    interp in;
    in.font_count = 1;
    interp_run(in, "BT (open word) Tj /X Do");
    // Confirms the starting point: with no ET, and with Do not ending a word, the word is still
    // open when interp_free is called.
    ASSERT_EQ(in.word_open, 1);
    interp_free(in);  // ends the open word first, then releases it
    EXPECT_TRUE(in.words.empty());
    EXPECT_TRUE(in.images.empty());
    EXPECT_EQ(in.page_text.data, nullptr);
    EXPECT_EQ(in.word_buf.data, nullptr);
    EXPECT_EQ(in.font_count, 0);
    // The size becomes 0, not the 12 points that content without Tf starts from.
    EXPECT_EQ(in.font_size, 0);
    EXPECT_EQ(in.word_open, 0);
    interp_free(in);  // harmless on an empty record
}

TEST(Interp, Fingerprint) {
    // With no bytes to mix in, FNV-1a returns its 64-bit offset basis unchanged. The other two
    // values depend on the order of steps, XOR with the byte first and then multiply.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(Interp, MatrixProductOrder) {
    // First scale by 2, then translate by (10, 0): (1, 0) goes to (12, 0).
    const matrix m = matrix_mul(matrix{2, 0, 0, 2, 0, 0}, matrix{1, 0, 0, 1, 10, 0});
    EXPECT_DOUBLE_EQ(m.a * 1 + m.e, 12);
    // Same two matrices the other way round: translating first gives (1 + 10) × 2 = 22. The left
    // argument is the one applied first.
    const matrix n = matrix_mul(matrix{1, 0, 0, 1, 10, 0}, matrix{2, 0, 0, 2, 0, 0});
    EXPECT_DOUBLE_EQ(n.a * 1 + n.e, 22);
    // Six different values per matrix expose any swapped term. For instance a = 1 × 7 + 2 × 9 =
    // 25, and e = 5 × 7 + 6 × 9 + 11 = 100, where the second translation is added last.
    const matrix r = matrix_mul(matrix{1, 2, 3, 4, 5, 6}, matrix{7, 8, 9, 10, 11, 12});
    EXPECT_DOUBLE_EQ(r.a, 25);
    EXPECT_DOUBLE_EQ(r.b, 28);
    EXPECT_DOUBLE_EQ(r.c, 57);
    EXPECT_DOUBLE_EQ(r.d, 64);
    EXPECT_DOUBLE_EQ(r.e, 100);
    EXPECT_DOUBLE_EQ(r.f, 112);
}

// A one followed by 400 zeros is beyond the range of a double, so the number is read as infinity.
// The image and the word must still be recorded.
TEST(Interp, HugeNumbersStayFloatingPoint) {
    const std::string big = "1" + std::string(400, '0');
    outcome o = interpret(big + " 0 0 1 0 0 cm /I Do BT " + big + " TL T* (a) Tj ET");
    ASSERT_EQ(o.images.size(), 1u);
    EXPECT_TRUE(std::isinf(o.images[0].w));
    // inf × 0 in the product leaves NaN in the matrix; the word is still made.
    ASSERT_EQ(texts(o), strings{"a"});
    // Written as "not finite" because both infinity and NaN are acceptable here.
    EXPECT_FALSE(std::isfinite(o.words[0].y));
    // Without the cm the CTM stays finite, so only the leading is infinite and y must be an actual
    // infinity, which isinf distinguishes from NaN.
    o = interpret("BT " + big + " TL T* (a) Tj ET");
    ASSERT_EQ(texts(o), strings{"a"});
    EXPECT_TRUE(std::isinf(o.words[0].y));
}

// Hostile content: every case runs to the end without a crash; the
// sanitizer build checks that nothing undefined happens on the way.
TEST(Interp, HostileContentRunsToTheEnd) {
    // The string holding a NUL byte is built with an explicit length, as it would otherwise end at
    // its first character. The 9 counts eight listed bytes plus the literal's terminator.
    const std::string cases[] = {
        "Q Q Q q q Q Q Q Q",
        std::string(100, 'q') + std::string(100, 'Q'),
        std::string(10000, '('),
        std::string(10000, '['),
        "[(a" + std::string(5000, '<'),
        "(\\",
        "<",
        "<<",
        "[<",
        "/",
        "%",
        "BI",
        "-.x+.y.-+",
        "cm Tm Td TD TL Tf Tj ' \" T* BT ET",
        std::string(10000, 'T'),
        "1" + std::string(400, '9') + "." + std::string(400, '9') + " Td",
        "0." + std::string(100000, '0') + "1 Tf",
        std::string("\x00\x80\xff)>]{}", 9),
        "/F1 NaN Tf (x) Tj",
    };
    for (const auto& c : cases) {
        // No result is compared: a case passes by returning from the run, the flush and the free.
        outcome o = interpret(c);
        (void)o;
    }
    // A deterministic mix of token bytes.
    const std::string alphabet = "()<>[]/\\%0123456789.-+ \n\rqQcmBTETmdDL*fj'\"IEIDo\x00\xff"s;
    // A fixed seed, set once outside the loop, makes the 300 strings the same on every run while
    // each round continues the sequence. The unsigned arithmetic wraps modulo 2^32, which is well
    // defined.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string s;
        for (int i = 0; i < 600; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes the upper half of the state, since the low bits of a generator with a
            // power-of-two modulus repeat after short periods.
            s += alphabet[(seed >> 16) % alphabet.size()];
        }
        // Sets up its own record instead of calling interpret(), because ctm_depth has to be read
        // before the record is freed.
        interp in;
        std::strcpy(in.fonts[0].name, "F1");
        in.fonts[0].widths = helvetica_widths;
        in.font_count = 1;
        interp_run(in, s);
        // The alphabet includes a NUL byte, so strings shown by Tj can contain one, and it must
        // not end up in a word's text.
        for (const word& w : in.words) EXPECT_EQ(w.text.find('\0'), std::string::npos);
        // Random content can have far more q than Q, and the stack depth must still stop at 32.
        EXPECT_LE(in.ctm_depth, 32);
        interp_free(in);
    }
}
