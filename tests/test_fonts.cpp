// The page font list and the choice of width table by /BaseFont name.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"

using namespace tessary;

// Width tables are checked first, by calling widths_for_base_font directly on a row of names. The
// remaining tests go through object_set, which wraps plain object texts in a doc, runs
// build_font_list on page 3 and copies the result into entries that compare with ==. Objects
// therefore have to be added before fonts() is called, and each test or case starts with a set of
// its own. The expected lists fix the order, the limits and the fallback of the font list as well
// as its contents.
TEST(WidthChoice, BaseFontNames) {
    // Matching ignores case and looks inside the name, so a subset prefix such as "ABCDEF+" does
    // no harm. "Courier-BoldOblique" also contains "Courier-Bold" and "Courier", and its row
    // expects the most specific table.
    const struct {
        const char* name;
        const std::int16_t* want;
    } cases[] = {
        {"ABCDEF+Times-Bold", times_bold_widths},
        {"Arial-BoldMT", helvetica_widths},
        {"TIMES-ROMAN", times_roman_widths},
        {"CourierNewPS-BoldMT", courier_widths},  // "Courier-Bold" does not occur in it
        {"Arial", helvetica_widths},
        {"Courier-BoldOblique", courier_boldoblique_widths},
        {"courier-oblique", courier_oblique_widths},
        {"XYZ+Courier-Bold", courier_bold_widths},
        {"Helvetica-BoldOblique", helvetica_boldoblique_widths},
        {"Helvetica-Oblique", helvetica_oblique_widths},
        {"helvetica-bold", helvetica_bold_widths},
        {"Times-BoldItalic", times_bolditalic_widths},
        {"Times-Italic", times_italic_widths},
        {"TimesNewRomanPSMT", times_roman_widths},
        {"Symbol", symbol_widths},
        {"ZapfDingbats", zapfdingbats_widths},
        {"CourierSymbol", courier_widths},  // earlier rows win
        {"", helvetica_widths},
    };
    // Both sides are pointers, so this checks which table was chosen, not the numbers in it.
    for (const auto& c : cases) EXPECT_EQ(widths_for_base_font(c.name), c.want) << c.name;
}

namespace {

// A document held as object texts only (entries of the object-stream kind,
// which carry their own text), so the font list can be built without a
// file.  Page 3 is the page under test.
class object_set {
public:
    // The text goes into texts_ first because the entry only points at the stored characters. An
    // object number may be added twice; both entries are kept, in the order of the calls.
    void add(std::int64_t num, std::string text) {
        texts_.push_back(std::move(text));
        obj_entry e;
        e.num = num;
        e.in_objstm = 1;
        e.text = texts_.back().data();
        // The length leaves out the terminating null, so a text can end in the middle of a token,
        // as in the "slash at the end" case.
        e.text_len = static_cast<std::int64_t>(texts_.back().size());
        d_.objs.items.push_back(e);
    }
    // The names, table and flag of each font entry of page 3.
    struct entry {
        std::string name;
        const std::int16_t* widths;
        // Tells a real match from the fallback: /Arial,Bold and a missing font object both give
        // helvetica_widths, but the flag is 1 for the first and 0 for the second.
        int has_base_font;
        // Compares member by member: the name by its characters, widths by address.
        bool operator==(const entry&) const = default;
    };
    // Works on a fresh page and interp at each call, with only the page's object number filled in.
    std::vector<entry> fonts() const {
        page p;
        p.obj_num = 3;
        interp in;
        build_font_list(d_, p, in);
        std::vector<entry> out;
        for (int i = 0; i < in.font_count; ++i)
            out.push_back({in.fonts[i].name, in.fonts[i].widths, in.fonts[i].has_base_font});
        // Comes after the loop because the entries must hold their own copies of the names before
        // the interp is released.
        interp_free(in);
        return out;
    }

private:
    // A list, since push_back leaves its existing strings where they are. In a vector, growth
    // could move them and leave the text pointers in d_ dangling, above all for short strings
    // stored inside the string object.
    std::list<std::string> texts_;
    doc d_;
};

using entries = std::vector<object_set::entry>;

}  // namespace

TEST(FontList, TwoFontsInOrder) {
    object_set o;
    o.add(3, "<< /Type /Page /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    o.add(5, "<< /Type /Font /BaseFont /Times-Roman >>");
    o.add(6, "<< /Type /Font /BaseFont /Courier >>");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(o.fonts(), (entries{{"F1", times_roman_widths, 1}, {"F2", courier_widths, 1}}));
}

// The scan does not stop at the ">>" that closes the font dictionary. Later keys followed by a
// reference, /Im1 and /Parent, become entries too, with the fallback table and flag 0, while
// /XObject is followed by a dictionary and gives none.
TEST(FontList, ScanRunsToTheEndOfTheText) {
    object_set o;
    o.add(3,
          "<< /Type /Page /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >> "
          "/Parent 2 0 R >>");
    o.add(5, "<< /BaseFont /Helvetica-Bold >>");
    o.add(7, "<< /Type /XObject /Subtype /Image >>");
    o.add(2, "<< /Type /Pages >>");
    EXPECT_EQ(o.fonts(), (entries{{"F1", helvetica_bold_widths, 1},
                                  {"Im1", helvetica_widths, 0},
                                  {"Parent", helvetica_widths, 0}}));
}

TEST(FontList, AtMostSixtyFour) {
    object_set o;
    std::string dict = "<<";
    // Makes keys F0 to F69, all pointing at object 5; the first 64 are kept, so the last is F63
    // and F64 to F69 are dropped.
    for (int i = 0; i < 70; ++i) dict += " /F" + std::to_string(i) + " 5 0 R";
    o.add(3, "<< /Type /Page /Resources << /Font 4 0 R >> >>");
    o.add(4, dict + " >>");
    o.add(5, "<< /BaseFont /Symbol >>");
    const entries got = o.fonts();
    // An ASSERT, so that front() and back() are not reached on an empty list.
    ASSERT_EQ(got.size(), 64u);
    EXPECT_EQ(got.front(), (object_set::entry{"F0", symbol_widths, 1}));
    EXPECT_EQ(got.back().name, "F63");
}

TEST(FontList, Cases) {
    const struct {
        const char* name;
        // Listed in the order they are added, which decides the case with two objects numbered 3.
        std::vector<std::pair<std::int64_t, std::string>> objects;
        // Names and keys fit up to 63 characters: "Courier" plus 56 x's is 63 and picks
        // courier_widths, while 57 x's make 64 and the font falls back with flag 0. A key of 64
        // characters gets no entry at all.
        entries want;
    } cases[] = {
        {"a key with a dash is not registered",
         {{3, "<< /Resources << /Font << /F-1 5 0 R /G 5 0 R >> >> >>"}, {5, "<< /BaseFont /Courier >>"}},
         {{"G", courier_widths, 1}}},
        {"resources only on the parent",
         {{2, "<< /Type /Pages /Resources << /Font << /F1 5 0 R >> >> /Kids [3 0 R] >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {5, "<< /BaseFont /Courier >>"}},
         {}},
        {"indirect resources and font dictionary",
         {{3, "<< /Resources 4 0 R >>"},
          {4, "<< /Font 8 0 R /ProcSet [/PDF] >>"},
          {8, "<< /F1 5 0 R >>"},
          {5, "<< /BaseFont /ABCDEF+Times-Bold >>"}},
         {{"F1", times_bold_widths, 1}}},
        {"indirect resources, then keys after the font dictionary",
         {{3, "<< /Resources 4 0 R >>"},
          {4, "<< /Font << /F1 5 0 R >> /ExtGState << /GS1 9 0 R >> >>"},
          {5, "<< /BaseFont /Symbol >>"},
          {9, "<< /Type /ExtGState >>"}},
         {{"F1", symbol_widths, 1}, {"GS1", helvetica_widths, 0}}},
        {"base font with a comma", {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}, {5, "<< /BaseFont /Arial,Bold >>"}},
         {{"F1", helvetica_widths, 1}}},
        {"base font that is no name", {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}, {5, "<< /BaseFont (Courier) >>"}},
         {{"F1", helvetica_widths, 0}}},
        {"base font name of 64 characters",
         {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}, {5, "<< /BaseFont /Courier" + std::string(57, 'x') + " >>"}},
         {{"F1", helvetica_widths, 0}}},
        {"base font name of 63 characters",
         {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}, {5, "<< /BaseFont /Courier" + std::string(56, 'x') + " >>"}},
         {{"F1", courier_widths, 1}}},
        {"font object missing", {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}}, {{"F1", helvetica_widths, 0}}},
        {"reference to object 0", {{3, "<< /Resources << /Font << /F1 0 0 R >> >> >>"}}, {}},
        {"/Font value is a name", {{3, "<< /Resources << /Font /F1 >> >>"}}, {}},
        {"/Resources value is a name", {{3, "<< /Resources /R << /Font << /F1 5 0 R >> >> >>"}}, {}},
        {"missing resources object", {{3, "<< /Resources 4 0 R >>"}}, {}},
        {"missing font dictionary object", {{3, "<< /Resources << /Font 8 0 R >> >>"}}, {}},
        {"/FontFile is not /Font", {{3, "<< /Resources << /FontFile << /F1 5 0 R >> >> >>"}}, {}},
        {"page missing", {{4, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}}, {}},
        {"first entry of a number wins",
         {{3, "<< /Resources << /Font << /F1 5 0 R >> >> >>"}, {3, "<< /Resources << /Font << /F9 5 0 R >> >> >>"}},
         {{"F1", helvetica_widths, 0}}},
        {"64-character key skipped",
         {{3, "<< /Resources << /Font << /" + std::string(64, 'k') + " 5 0 R /F2 5 0 R >> >> >>"}},
         {{"F2", helvetica_widths, 0}}},
        {"63-character key taken",
         {{3, "<< /Resources << /Font << /" + std::string(63, 'k') + " 5 0 R >> >> >>"}},
         {{std::string(63, 'k'), helvetica_widths, 0}}},
        {"slash at the end", {{3, "<< /Resources << /Font << /"}}, {}},
    };
    for (const auto& c : cases) {
        // A new set for each case, so no object of an earlier case can resolve a reference in this
        // one.
        object_set o;
        for (const auto& [num, text] : c.objects) o.add(num, text);
        EXPECT_EQ(o.fonts(), c.want) << c.name;
    }
}
