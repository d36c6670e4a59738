// The detailed records of the full reading: the pages in each file, the
// words removed and added, the boxes before and after, the images moved or
// replaced, the text report's changed lines, and the program's one line
// per change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "cli/view.h"
#include "cli_run.h"
#include "compare/compare.h"
#include "foundation/json.h"
#include "support.h"
#include "tessary.h"

namespace {

using tessary::json::value;
using test::fixture;

std::string path(const char* name) { return fixture(name).string(); }

// The report of a with b, parsed; options null for the full reading.
value report(const std::string& a, const std::string& b, bool text = false, const char* options = nullptr) {
    // The caller passes null options for the default reading, or a JSON string of options. The C
    // string is parsed into a value before this returns, so a test can hold two reports at once,
    // as the ones that compare a detailed report with a plain one do.
    const char* r = text ? tessary_text_with(a.c_str(), b.c_str(), options)
                         : tessary_compare_with(a.c_str(), b.c_str(), options);
    // A helper that returns a value can't use ASSERT, which returns from a void function. After a
    // null result the work goes on with an empty string, so neither the parser nor the message
    // below is handed a null pointer.
    EXPECT_NE(r, nullptr) << tessary_last_error();
    auto v = tessary::json::parse(r ? r : "");
    EXPECT_TRUE(v.has_value()) << (r ? r : "");
    return v ? *v : value{};
}

// The result is a reference into r, or to the static empty value when there is no differences
// member. Keep r in a named variable for as long as the records are used: with a temporary report
// the reference would dangle.
const value& records(const value& r) {
    static const value none;
    const value* d = r.get("differences");
    return d ? *d : none;
}

// The member names of a record, in order, joined with commas.
std::string keys(const value& record) {
    // The order of the names is kept, so a comparison with a string such as "page,type" pins which
    // members a record has and also the order in which they are written.
    std::string s;
    for (const auto& m : record.members) s += (s.empty() ? "" : ",") + m.name;
    return s;
}

// A pointer is taken so that the result of get can be passed straight in. A missing member gives
// an empty list, which is how the shape cases below state that a record has no such member.
std::vector<double> numbers(const value* v) {
    std::vector<double> out;
    if (v)
        for (const value& n : v->items) out.push_back(n.n);
    return out;
}

// The texts of a list of runs.
std::vector<std::string> run_texts(const value& record, const char* key) {
    // A missing key and an empty list of runs give the same result here. The tests tell them apart
    // by checking the record's member names with keys(). Each run must have a text member.
    std::vector<std::string> out;
    if (const value* v = record.get(key))
        for (const value& run : v->items) out.push_back(run.get("text")->s);
    return out;
}

// ---------------------------------------------------------------------
// Text records

struct text_case {
    const char* a;
    const char* b;
    // This one number is checked against page, page_a and page_b alike, so a pair added to the
    // table must have its changed text on the same page number in both files.
    long page;
    // One entry for each run. The entries joined with spaces must also equal the text of the
    // record's single change, so a case has to hold exactly one change.
    std::vector<std::string> removed, added;
    std::string before, after;  // the first change's context
};

TEST(TextDetails, NameTheWordsThatChangedWithTheirContext) {
    const std::vector<text_case> cases = {
        {"real/pair-base.pdf", "real/pair-changed-word.pdf", 2, {"strong"}, {"steady"}, "Figures Demand stayed",
         "through the summer months."},
        {"producers/reportlab-base.pdf", "producers/reportlab-word.pdf", 2, {"meeting"}, {"session"},
         "Friends from Ελλάδα wrote αβγ on the board before the", "began. Guests from Москва said привет to everyone in the"},
        {"producers/cairo-base.pdf", "producers/cairo-word.pdf", 2, {"meeting"}, {"session"},
         "Friends from Ελλάδα wrote αβγ on the board before the", "began. Guests from Москва said привет to everyone in the"},
        // Words added across a line end make two runs, one per line, and one change.
        {"producers/libreoffice-base.pdf", "producers/libreoffice-insert.pdf", 1, {},
         {"Its coffee is strong and its", "prices are fair."}, "café by the lake in Zürich keeps a naïve charm.",
         "Its old façade faces the water. A señor at the"},
    };
    for (const text_case& c : cases) {
        const value r = report(path(c.a), path(c.b));
        const value* rec = nullptr;
        for (const value& d : records(r).items)
            if (d.get("type")->s == "text_changed") rec = &d;
        ASSERT_NE(rec, nullptr) << c.b;
        EXPECT_EQ(keys(*rec), "page,page_a,page_b,type,removed,added,changes") << c.b;
        EXPECT_EQ(rec->get("page")->integer(), c.page);
        EXPECT_EQ(rec->get("page_a")->integer(), c.page);
        EXPECT_EQ(rec->get("page_b")->integer(), c.page);
        EXPECT_EQ(run_texts(*rec, "removed"), c.removed) << c.b;
        EXPECT_EQ(run_texts(*rec, "added"), c.added) << c.b;
        const value* changes = rec->get("changes");
        ASSERT_EQ(changes->items.size(), 1u) << c.b;
        const value& ch = changes->items[0];
        // The flow match adds the pages the change's words stand on.
        EXPECT_EQ(keys(ch), "removed,added,before,after,page_a,page_b");
        std::string removed, added;
        for (const auto& w : c.removed) removed += (removed.empty() ? "" : " ") + w;
        for (const auto& w : c.added) added += (added.empty() ? "" : " ") + w;
        EXPECT_EQ(ch.get("removed")->s, removed) << c.b;
        EXPECT_EQ(ch.get("added")->s, added) << c.b;
        EXPECT_EQ(ch.get("before")->s, c.before) << c.b;
        EXPECT_EQ(ch.get("after")->s, c.after) << c.b;
    }
}

// Two pages of words on one line, the old one's word `at` replaced.
tessary::text_diff changed_word(const std::vector<std::string>& texts, std::size_t at) {
    tessary::page_analysis o, n;
    o.page_number = n.page_number = 1;
    double x = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        tessary::word w;
        w.text = texts[k];
        w.x = x;
        w.y = 700;
        w.w = 5;
        w.h = 13.2;
        x += 10;
        o.words.push_back(w);
        if (k == at) w.text = "NEW";
        n.words.push_back(w);
        o.text += texts[k] + " ";
        n.text += w.text + " ";
    }
    tessary::diff_result r;
    tessary::compare_page_pair(o, n, r);
    EXPECT_EQ(r.items.size(), 1u);
    const tessary::text_diff* t = r.items.empty() ? nullptr : r.items[0].as<tessary::text_diff>();
    return t ? *t : tessary::text_diff{};
}

// The context of a change stops at ten words, or earlier where long words
// would make it hold more than 400 bytes.
TEST(TextDetails, ContextIsBoundedInWordsAndBytes) {
    std::vector<std::string> short_words, long_words;
    for (int k = 0; k < 25; ++k) {
        short_words.push_back("w" + std::to_string(k));
        long_words.push_back(std::string(59, static_cast<char>('a' + k % 26)));
    }
    const tessary::text_diff s = changed_word(short_words, 12);
    ASSERT_EQ(s.changes.size(), 1u);
    EXPECT_EQ(s.changes[0].before, "w2 w3 w4 w5 w6 w7 w8 w9 w10 w11");
    EXPECT_EQ(s.changes[0].after, "w13 w14 w15 w16 w17 w18 w19 w20 w21 w22");
    EXPECT_EQ(s.changes[0].removed, "w12");
    EXPECT_EQ(s.changes[0].added, "NEW");
    // Sixty bytes a word with its space: six words fit in 400.
    const tessary::text_diff l = changed_word(long_words, 12);
    ASSERT_EQ(l.changes.size(), 1u);
    std::string before, after;
    for (int k = 6; k < 12; ++k) before += (before.empty() ? "" : " ") + long_words[static_cast<std::size_t>(k)];
    for (int k = 13; k < 19; ++k) after += (after.empty() ? "" : " ") + long_words[static_cast<std::size_t>(k)];
    EXPECT_EQ(l.changes[0].before, before);
    EXPECT_EQ(l.changes[0].after, after);
}

// A word pdftotext -bbox found: its text and box, y measured from the top.
struct placed_word {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<placed_word> pdftotext_words(const std::string& file, long page) {
    // Equal -f and -l limit the output to one page, and the lone dash sends it to standard output.
    // The file name is quoted because the whole command goes through a shell as one string.
    const auto r = test::run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " -bbox " +
                             test::shell_quote(file) + " - 2>/dev/null");
    std::vector<placed_word> out;
    std::size_t at = 0;
    while ((at = r.out.find("<word ", at)) != std::string::npos) {
        placed_word w{};
        // The search starts at the current word's tag, so it finds that word's own attribute. The
        // 2 skips the equals sign and the opening quote, and stod stops by itself at the closing
        // quote: from xMin="72.5" it reads 72.5.
        auto attr = [&](const char* name) {
            const std::size_t p = r.out.find(std::string(name) + "=\"", at);
            return std::stod(r.out.substr(p + std::char_traits<char>::length(name) + 2));
        };
        w.x0 = attr("xMin");
        w.y0 = attr("yMin");
        w.x1 = attr("xMax");
        w.y1 = attr("yMax");
        const std::size_t open = r.out.find('>', at) + 1, close = r.out.find("</word>", open);
        w.text = r.out.substr(open, close - open);
        out.push_back(w);
        // Going on from the closing tag makes the next search find the following word. Without
        // this step the loop would find the same tag again and not end.
        at = close;
    }
    return out;
}

// The runs of a text record against the words pdftotext places: each run
// is a sequence of pdftotext's words whose united box has the run's left
// and right edges and its bottom within a point.  (The height is the
// library's own: the font size and a tenth.)
TEST(TextDetails, RunBoxesStandWherePdftotextPutsTheWords) {
    if (!test::have_tool("pdftotext")) GTEST_SKIP() << "skipped: pdftotext not installed";
    struct pair_case {
        const char* a;
        const char* b;
        const char* options;
    };
    const std::vector<pair_case> pairs = {
        {"real/pair-base.pdf", "real/pair-changed-word.pdf", nullptr},
        {"producers/cairo-base.pdf", "producers/cairo-word.pdf", nullptr},
        {"producers/reportlab-base.pdf", "producers/reportlab-word.pdf", nullptr},
        {"producers/chromium-base.pdf", "producers/chromium-word.pdf", nullptr},
        // Runs of several words on each page: the page after a removed one,
        // compared by position.
        {"real/pair-base.pdf", "updates/page-deleted.pdf", R"({"align":false})"},
    };
    for (const auto& [a, b, options] : pairs) {
        const value r = report(path(a), path(b), false, options);
        int runs_seen = 0;
        for (const value& d : records(r).items) {
            if (d.get("type")->s != "text_changed") continue;
            // The same page number is looked up in both files, so the pairs here must match pages
            // of equal number. That is why the pair with a deleted page turns alignment off.
            const long page = static_cast<long>(d.get("page")->integer());
            // Removed runs are looked for among the words of the old file and added runs among
            // those of the new one, since each run's box is measured on the page it came from.
            for (const auto& [key, file] : {std::pair{"removed", path(a)}, std::pair{"added", path(b)}}) {
                const std::vector<placed_word> words = pdftotext_words(file, page);
                // The page height is needed to turn pdftotext's y, counted down from the top, into
                // the report's y, counted up from the bottom. The search for " x " starts at
                // "size:", so an earlier " x " in the output, say in a title, isn't taken. From
                // "612 x 792" it reads 792.
                const double height = [&] {
                    const auto info = test::run("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                                " " + test::shell_quote(file) + " 2>/dev/null");
                    const std::size_t p = info.out.find(" x ", info.out.find("size:"));
                    return std::stod(info.out.substr(p + 3));
                }();
                for (const value& run : d.get(key)->items) {
                    ++runs_seen;
                    const std::vector<double> box = numbers(run.get("box"));
                    // A box is left edge, bottom edge, width and height, in that order. All four
                    // are read below, so a shorter list has to stop the test here.
                    ASSERT_EQ(box.size(), 4u);
                    // The run's words, split where it joined them.
                    std::vector<std::string> parts;
                    std::string text = run.get("text")->s;
                    // Each turn cuts off the text up to the first space and erases it together
                    // with the space. "a b c" gives a and b in the loop and leaves c, which the
                    // push_back after the loop adds. A run of one word skips the loop altogether.
                    for (std::size_t s; (s = text.find(' ')) != std::string::npos; text.erase(0, s + 1))
                        parts.push_back(text.substr(0, s));
                    parts.push_back(text);
                    bool found = false;
                    // The sum on the left avoids a subtraction of unsigned sizes, which would wrap
                    // round when the page has fewer words than the run. A sequence with the right
                    // text but another place doesn't end the search, so a phrase that occurs twice
                    // on the page is matched by its position.
                    for (std::size_t k = 0; k + parts.size() <= words.size() && !found; ++k) {
                        bool same = true;
                        for (std::size_t p = 0; p < parts.size(); ++p) same = same && words[k + p].text == parts[p];
                        if (!same) continue;
                        // The box around the words takes the smallest left edge, the largest right
                        // edge and the largest y1. As y grows downwards here, the largest y1 is
                        // the lowest bottom.
                        double x0 = words[k].x0, x1 = words[k].x1, bottom = words[k].y1;
                        for (std::size_t p = 1; p < parts.size(); ++p) {
                            x0 = std::min(x0, words[k + p].x0);
                            x1 = std::max(x1, words[k + p].x1);
                            bottom = std::max(bottom, words[k + p].y1);
                        }
                        // The bottom is turned over before it is compared: a word ending 92 points
                        // from the top of a 792 point page has its bottom at 700. The run's right
                        // edge is its left edge plus its width.
                        found = std::fabs(box[0] - x0) <= 1 && std::fabs(box[0] + box[2] - x1) <= 1 &&
                                std::fabs(box[1] - (height - bottom)) <= 1;
                    }
                    EXPECT_TRUE(found) << b << " " << key << " \"" << run.get("text")->s << "\" at " << box[0] << ","
                                       << box[1] << " " << box[2] << "x" << box[3];
                }
            }
        }
        // A report without text runs would get through the loops with nothing checked, so each
        // pair has to show at least one.
        EXPECT_GT(runs_seen, 0) << b;
    }
}

// ---------------------------------------------------------------------
// Boxes, rotations and images

struct shape_case {
    const char* a;
    const char* b;
    long page;
    std::string type;
    std::string members;            // the record's member names
    // Dimensions are four numbers, the corners of the shown area: left, bottom, right and top. A
    // rotation is a single number in degrees. The image boxes further down hold width and height
    // in their last two places instead.
    std::vector<double> from, to;   // dimensions and rotation
    std::string kind;               // image_changed
    // The first two are for an image present in both files, the last for one that was added or
    // removed. An empty list states that the record must not carry such numbers.
    std::vector<double> box_a, box_b, box;
};

TEST(ShapeDetails, SayWhatEachPageAndImageWasAndIs) {
    const std::vector<shape_case> cases = {
        {"real/pair-base.pdf", "real/pair-mediabox.pdf", 3, "dimensions_changed", "page,page_a,page_b,type,from,to",
         {0, 0, 612, 792}, {0, 0, 595.28, 841.89}, "", {}, {}, {}},
        // The CropBox [50 100 450 600] moved 20 points right.
        {"boxes/crop.pdf", "boxes/crop-moved.pdf", 1, "dimensions_changed", "page,page_a,page_b,type,from,to",
         {50, 100, 450, 600}, {70, 100, 470, 600}, "", {}, {}, {}},
        {"boxes/base.pdf", "boxes/crop.pdf", 1, "dimensions_changed", "page,page_a,page_b,type,from,to",
         {0, 0, 612, 792}, {50, 100, 450, 600}, "", {}, {}, {}},
        {"real/pair-base.pdf", "real/pair-rotated.pdf", 2, "rotation_changed", "page,page_a,page_b,type,from,to", {0},
         {90}, "", {}, {}, {}},
        // The same picture 30 points to the right.
        {"real/pair-base.pdf", "real/pair-moved-image.pdf", 2, "image_changed",
         "page,page_a,page_b,type,kind,box_a,box_b", {}, {}, "moved", {100, 400, 120, 80}, {130, 400, 120, 80}, {}},
        // Another picture in the same place.
        {"forms/image-a.pdf", "forms/image-b.pdf", 1, "image_changed", "page,page_a,page_b,type,kind,box_a,box_b", {},
         {}, "replaced", {200, 400, 160, 160}, {200, 400, 160, 160}, {}},
        {"forms/formimage-a.pdf", "forms/formimage-moved.pdf", 1, "image_changed",
         "page,page_a,page_b,type,kind,box_a,box_b", {}, {}, "moved", {145, 275, 150, 120}, {220, 275, 150, 120}, {}},
        {"forms/base.pdf", "forms/image-a.pdf", 1, "image_added", "page,page_a,page_b,type,box", {}, {}, "", {}, {},
         {200, 400, 160, 160}},
        {"forms/image-a.pdf", "forms/base.pdf", 1, "image_removed", "page,page_a,page_b,type,box", {}, {}, "", {}, {},
         {200, 400, 160, 160}},
    };
    for (const shape_case& c : cases) {
        const value r = report(path(c.a), path(c.b));
        const value* rec = nullptr;
        for (const value& d : records(r).items)
            if (d.get("type")->s == c.type) rec = &d;
        ASSERT_NE(rec, nullptr) << c.a << " " << c.b;
        const std::string what = std::string(c.a) + " " + c.b;
        EXPECT_EQ(rec->get("page")->integer(), c.page) << what;
        EXPECT_EQ(keys(*rec), c.members) << what;
        // A rotation is written as a bare number and not as a list, so numbers() would find no
        // items in it. Its value is read directly, and the case must give one number for each
        // side.
        if (c.type == "rotation_changed") {
            EXPECT_EQ(rec->get("from")->n, c.from[0]) << what;
            EXPECT_EQ(rec->get("to")->n, c.to[0]) << what;
        } else {
            // The numbers are compared exactly, without a tolerance. The report has to write
            // 595.28 so that it parses to the same double as the literal in the table.
            EXPECT_EQ(numbers(rec->get("from")), c.from) << what;
            EXPECT_EQ(numbers(rec->get("to")), c.to) << what;
        }
        if (!c.kind.empty()) EXPECT_EQ(rec->get("kind")->s, c.kind) << what;
        EXPECT_EQ(numbers(rec->get("box_a")), c.box_a) << what;
        EXPECT_EQ(numbers(rec->get("box_b")), c.box_b) << what;
        EXPECT_EQ(numbers(rec->get("box")), c.box) << what;
    }
}

// A page of one gray picture drawn with `content` (none for "").
std::string picture_page(const std::string& content) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> "
          "/Contents 4 0 R >>");
    b.add_stream("", content);
    b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                 "\x80");
    return b.bytes();
}

// The types of a report's records, joined with commas.
std::string types(const value& r) {
    std::string s;
    for (const value& d : records(r).items) s += (s.empty() ? "" : ",") + d.get("type")->s;
    return s;
}

// The full reading compares a picture by all four corners of where it is
// drawn, to the drawing's hundredth of a point; the 2-point rule on its
// lower-left corner, which {"flow":false} keeps, sees none of the changes
// below but the 30-point move and the quarter turn (whose two-corner box
// lands elsewhere).
TEST(ImagePlacement, EachChangeOfWhereAPictureIsDrawnHasItsKind) {
    const std::string base = "q 120 0 0 80 100 400 cm /Im Do Q";
    struct row {
        const char* what;
        std::string b;  // the second page's content
        std::string kind;
        std::vector<double> box_a, box_b;
        std::string line;      // the program's line, after "page 1: "
        std::string flow_off;  // the record types with {"flow":false}
    };
    const std::vector<row> rows = {
        {"moved 1 point", "q 120 0 0 80 101 400 cm /Im Do Q", "moved", {100, 400, 120, 80},
         {101, 400, 120, 80}, "image moved by (1, 0)", ""},
        {"moved 1.5 points", "q 120 0 0 80 101.5 400 cm /Im Do Q", "moved",
         {100, 400, 120, 80}, {101.5, 400, 120, 80}, "image moved by (1.5, 0)", ""},
        {"moved 2 points up", "q 120 0 0 80 100 402 cm /Im Do Q", "moved",
         {100, 400, 120, 80}, {100, 402, 120, 80}, "image moved by (0, 2)", ""},
        {"moved 30 points", "q 120 0 0 80 130 400 cm /Im Do Q", "moved", {100, 400, 120, 80},
         {130, 400, 120, 80}, "image moved by (30, 0)", "image_changed"},
        {"scaled to twice its size from its corner", "q 240 0 0 160 100 400 cm /Im Do Q",
         "resized", {100, 400, 120, 80}, {100, 400, 240, 160}, "image resized 120×80 → 240×160", ""},
        {"stretched along one side", "q 150 0 0 80 100 400 cm /Im Do Q", "resized",
         {100, 400, 120, 80}, {100, 400, 150, 80}, "image resized 120×80 → 150×80", ""},
        // 30° about its corner: the corners (0, 0) and (1, 1) still have
        // their lower-left where they had it.
        {"turned 30° about its corner", "q 103.92 60 -40 69.28 100 400 cm /Im Do Q",
         "transformed", {100, 400, 120, 80}, {60, 400, 143.92, 129.28}, "image rotated, skewed or flipped at (60, 400)",
         ""},
        {"turned a quarter about its corner", "q 0 120 -80 0 100 400 cm /Im Do Q",
         "transformed", {100, 400, 120, 80}, {20, 400, 80, 120}, "image rotated, skewed or flipped at (20, 400)",
         "image_changed"},
        {"skewed", "q 120 0 30 80 100 400 cm /Im Do Q", "transformed", {100, 400, 120, 80},
         {100, 400, 150, 80}, "image rotated, skewed or flipped at (100, 400)", ""},
        // A mirror image in the same box.
        {"flipped", "q -120 0 0 80 220 400 cm /Im Do Q", "transformed", {100, 400, 120, 80},
         {100, 400, 120, 80}, "image rotated, skewed or flipped at (100, 400)", ""},
    };
    test::temp_dir dir;
    for (const row& r : rows) {
        const std::string a = dir.write("a.pdf", picture_page(base)).string();
        const std::string b = dir.write("b.pdf", picture_page(r.b)).string();
        const value full = report(a, b);
        ASSERT_EQ(records(full).items.size(), 1u) << r.what;
        const value& d = records(full).items[0];
        EXPECT_EQ(d.get("type")->s, "image_changed") << r.what;
        EXPECT_EQ(d.get("kind")->s, r.kind) << r.what;
        EXPECT_EQ(numbers(d.get("box_a")), r.box_a) << r.what;
        EXPECT_EQ(numbers(d.get("box_b")), r.box_b) << r.what;
        const auto shown = test::run_cli({"compare", a, b}, "NO_COLOR=1");
        EXPECT_EQ(shown.out, "page 1: " + r.line + "\n1 change on 1 page\n") << r.what;
        EXPECT_EQ(shown.status, 1) << r.what;
        EXPECT_EQ(types(report(a, b, false, R"({"flow":false})")), r.flow_off) << r.what;
    }
    // Within the drawing's rounding it is where it was.
    const std::string a = dir.write("a.pdf", picture_page(base)).string();
    const std::string b = dir.write("b.pdf", picture_page("q 120 0 0 80 100.004 400 cm /Im Do Q")).string();
    EXPECT_EQ(types(report(a, b)), "");
    // A turned picture's box holds its four corners (the drawing has one
    // more thing painted, too).
    const std::string none = dir.write("none.pdf", picture_page("")).string();
    const std::string turned =
        dir.write("turned.pdf", picture_page("q 103.92 60 -40 69.28 100 400 cm /Im Do Q")).string();
    const value added = report(none, turned);
    ASSERT_EQ(types(added), "image_added,content_changed");
    EXPECT_EQ(numbers(records(added).items[0].get("box")), (std::vector<double>{60, 400, 143.92, 129.28}));
    EXPECT_EQ(test::run_cli({"compare", none, turned}, "NO_COLOR=1").out,
              "page 1: image added at (60, 400), 143.92×129.28\npage 1: content changed\n2 changes on 1 page\n");
}

TEST(PageDetails, SurplusPagesHaveNoCounterpart) {
    const value added = report(path("real/pair-base.pdf"), path("real/pair-added-page.pdf"));
    ASSERT_EQ(records(added).items.size(), 1u);
    const value& a = records(added).items[0];
    EXPECT_EQ(keys(a), "page,page_a,page_b,type");
    // The member is there and holds a JSON null, which is not the same as being left out: get must
    // return a pointer for this line to work.
    EXPECT_TRUE(a.get("page_a")->is(value::kind::null));
    EXPECT_EQ(a.get("page_b")->integer(), 4);
    // The same two files in the opposite order must give the mirrored record, with the number on
    // the old side and null on the new one.
    const value removed = report(path("real/pair-added-page.pdf"), path("real/pair-base.pdf"));
    ASSERT_EQ(records(removed).items.size(), 1u);
    const value& b = records(removed).items[0];
    EXPECT_EQ(b.get("page_a")->integer(), 4);
    EXPECT_TRUE(b.get("page_b")->is(value::kind::null));
}

// ---------------------------------------------------------------------
// The text report's lines

struct lines_case {
    const char* what;
    std::string a, b, diff;
};

TEST(LineDiff, ShowsTheChangedLinesWithOneLineOfContext) {
    std::string many_a, many_b, many_diff;
    // The two texts have 2001 lines each and not one in common, so the expected result is all the
    // old lines followed by all the new ones, with no context.
    for (int k = 0; k < 2001; ++k) {
        many_a += "a" + std::to_string(k) + "\n";
        many_b += "b" + std::to_string(k) + "\n";
    }
    for (int k = 0; k < 2001; ++k) many_diff += "- a" + std::to_string(k) + "\n";
    // The last line gets no line feed, because a diff ends without one even where both texts end
    // with one.
    for (int k = 0; k < 2001; ++k) many_diff += "+ b" + std::to_string(k) + (k < 2000 ? "\n" : "");
    const std::vector<lines_case> cases = {
        {"one line", "1\n2\n3\n4\n5", "1\n2\nX\n4\n5", "  2\n- 3\n+ X\n  4"},
        {"two apart", "1\n2\n3\n4\n5\n6\n7\n8\n9", "1\nB\n3\n4\n5\n6\n7\nH\n9",
         "  1\n- 2\n+ B\n  3\n...\n  7\n- 8\n+ H\n  9"},
        {"two close", "1\n2\n3\n4\n5", "1\nB\n3\nD\n5", "  1\n- 2\n+ B\n  3\n- 4\n+ D\n  5"},
        {"gap of one", "1\n2\n3\n4\n5\n6", "1\nB\n3\n4\nE\n6", "  1\n- 2\n+ B\n  3\n  4\n- 5\n+ E\n  6"},
        {"added at the end", "1\n2\n3", "1\n2\n3\n4", "  3\n+ 4"},
        {"removed at the start", "1\n2\n3", "2\n3", "- 1\n  2"},
        {"final line feeds", "1\n2\n", "1\n3\n", "  1\n- 2\n+ 3"},
        {"moved line", "a\nb\nc", "b\nc\na", "- a\n  b\n  c\n+ a"},
        {"no old text", "", "x\ny", "+ x\n+ y"},
        {"no new text", "x", "", "- x"},
        {"empty lines", "x\n\ny", "x\ny", "  x\n- \n  y"},
        {"past the bound", many_a, many_b, many_diff},
    };
    for (const lines_case& c : cases) {
        const auto got = tessary::line_diff(c.a, c.b);
        ASSERT_TRUE(got.has_value()) << c.what;
        EXPECT_EQ(*got, c.diff) << c.what;
    }
}

// A font whose map gives code 10 a line feed: the page text has lines.
std::string lined_pdf(const std::string& text) {
    // The map has one entry, for code 10, and the other characters must be read through the font
    // itself. Without the entry, code 10 would have no line feed to stand for, and the page text
    // would not be split into lines.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 beginbfchar <0A> <000A> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
        "end end";
    // The objects refer to each other by number, and the numbers follow the order of the calls:
    // catalog 1, page tree 2, font 3, page 4, content 5, map 6. Adding or moving a call means
    // changing the references too.
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
    // The text goes unescaped into a PDF string, where a raw line feed counts as code 10. It must
    // therefore hold no backslash and no unbalanced parenthesis.
    b.add_stream("", "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET");
    b.add_stream("", cmap);
    return b.bytes();
}

TEST(LineDiff, TheTextReportShowsOnlyTheChangedLines) {
    test::temp_dir t;
    const std::string a = t.write("a.pdf", lined_pdf("one \n two \n three \n four \n five")).string();
    const std::string b = t.write("b.pdf", lined_pdf("one \n two \n THREE \n four \n five")).string();
    const value r = report(a, b, true);
    ASSERT_EQ(records(r).items.size(), 1u);
    const value& d = records(r).items[0];
    EXPECT_EQ(keys(d), "page,page_a,page_b,type,diff,removed,added,changes");
    // After the two-character mark comes the page's line with its trailing space. The lines one
    // and five are more than one line away from the change, so they don't appear.
    EXPECT_EQ(d.get("diff")->s, "  two \n- three \n+ THREE \n  four ");
    // Without the details, both whole texts as before.
    const value plain = report(a, b, true, R"({"details":false})");
    ASSERT_EQ(records(plain).items.size(), 1u);
    // Here the marks stand once before each whole text and not before each line, so the unchanged
    // lines are repeated in both halves.
    EXPECT_EQ(records(plain).items[0].get("diff")->s,
              "- one \ntwo \nthree \nfour \nfive \n+ one \ntwo \nTHREE \nfour \nfive ");
}

// ---------------------------------------------------------------------
// {"details":false}

// Every pair's report without the details is the detailed one with the
// detail members taken out and each text report's diff the two page
// texts whole.
TEST(NoDetails, TheReportIsTheUndetailedOne) {
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"real/pair-base.pdf", "real/pair-changed-word.pdf"}, {"real/pair-base.pdf", "real/pair-added-page.pdf"},
        {"real/pair-added-page.pdf", "real/pair-base.pdf"},   {"real/pair-base.pdf", "real/pair-mediabox.pdf"},
        {"real/pair-base.pdf", "real/pair-rotated.pdf"},      {"real/pair-base.pdf", "real/pair-moved-image.pdf"},
        {"forms/image-a.pdf", "forms/image-b.pdf"},           {"forms/base.pdf", "forms/image-a.pdf"},
        {"boxes/crop.pdf", "boxes/crop-moved.pdf"},           {"producers/cairo-base.pdf", "producers/cairo-word.pdf"},
    };
    for (const auto& [a, b] : pairs) {
        for (bool text : {false, true}) {
            const value detailed = report(path(a), path(b), text);
            const value plain = report(path(a), path(b), text, R"({"details":false})");
            const std::string what = std::string(a) + " " + b + (text ? " text" : "");
            EXPECT_EQ(plain.get("identical")->b, detailed.get("identical")->b) << what;
            // The records are compared index by index below, so the counts must agree first.
            // Leaving out the details must change neither the number of records nor their order.
            ASSERT_EQ(records(plain).items.size(), records(detailed).items.size()) << what;
            for (std::size_t k = 0; k < records(plain).items.size(); ++k) {
                const value& p = records(plain).items[k];
                const value& d = records(detailed).items[k];
                // The condition covers both tests joined by &&. Only a text report may have a
                // diff, and there only some records do: a changed page size, for example, is left
                // with page and type.
                EXPECT_EQ(keys(p), text && p.get("diff") ? "page,type,diff" : "page,type") << what;
                EXPECT_EQ(p.get("page")->integer(), d.get("page")->integer()) << what;
                EXPECT_EQ(p.get("type")->s, d.get("type")->s) << what;
                if (const value* diff = p.get("diff")) {
                    // Searching backwards from position 0 can match at the very start alone, so
                    // this asks whether the diff begins with the old text's mark. The next check
                    // wants the new text's mark at the start of a later line.
                    EXPECT_EQ(diff->s.rfind("- ", 0), 0u) << what;
                    EXPECT_NE(diff->s.find("\n+ "), std::string::npos) << what;
                }
            }
        }
    }
    tessary_cleanup();
}

// ---------------------------------------------------------------------
// The program's view

struct view_case {
    std::vector<std::string> args;  // after the subcommand, before the files
    const char* a;
    const char* b;
    std::string out;
};

TEST(DetailView, OneLinePerChange) {
    const std::vector<std::pair<std::string, view_case>> cases = {
        {"compare", {{}, "real/pair-base.pdf", "real/pair-changed-word.pdf",
                     "page 2: \"strong\" → \"steady\"\n1 change on 1 page\n"}},
        {"compare", {{"--context", "2"}, "real/pair-base.pdf", "real/pair-changed-word.pdf",
                     "page 2: Demand stayed \"strong\" → \"steady\" through the\n1 change on 1 page\n"}},
        {"compare", {{}, "producers/libreoffice-base.pdf", "producers/libreoffice-insert.pdf",
                     "page 1: 9 words added\n1 change on 1 page\n"}},
        {"compare", {{"--context=1"}, "producers/libreoffice-base.pdf", "producers/libreoffice-insert.pdf",
                     "page 1: charm. [9 words added] Its\n1 change on 1 page\n"}},
        // Pages by position: the page after the removed one changed.
        {"compare", {{"--options", R"({"align":false,"flow":false})"}, "real/pair-base.pdf", "updates/page-deleted.pdf",
                     path("updates/page-deleted.pdf") + ": 2 revisions, the newest compared\n"
                     "page 2: image removed from (100, 400), 120×80\npage 2: 8 words removed, 5 added\n"
                     "page 3: page removed\n3 differences on 2 pages\n"}},
        // The same as one flow: A's third page is read where B's second
        // page shows it, and only A's second page's words are gone.
        {"compare", {{"--options", R"({"align":false})"}, "real/pair-base.pdf", "updates/page-deleted.pdf",
                     path("updates/page-deleted.pdf") + ": 2 revisions, the newest compared\n"
                     "page 2: image removed from (100, 400), 120×80\npage 2: 8 words removed\n"
                     "page 3 in A: reflowed\n3 changes on 2 pages\n"}},
        // Aligned: the removed page, and a change on a page that has
        // another number in the first file.
        {"compare", {{}, "real/pair-base.pdf", "updates/page-deleted.pdf",
                     path("updates/page-deleted.pdf") + ": 2 revisions, the newest compared\n"
                     "page 2: page removed\n1 change on 1 page\n"}},
        {"compare", {{}, "producers/pdflatex-t1-base.pdf", "align/pdflatex-t1-no1-word.pdf",
                     "page 1: page removed\npage 1 (page 2 in A): \"meeting\" → \"session\"\n2 changes on 2 pages\n"}},
        {"compare", {{}, "real/pair-base.pdf", "real/pair-mediabox.pdf",
                     "page 3: size 612×792 → 595.28×841.89\n1 change on 1 page\n"}},
        {"compare", {{}, "boxes/crop.pdf", "boxes/crop-moved.pdf",
                     "page 1: shown area moved by (20, 0)\n1 change on 1 page\n"}},
        {"compare", {{}, "real/pair-base.pdf", "real/pair-rotated.pdf",
                     "page 2: rotated 0° → 90°\n1 change on 1 page\n"}},
        {"compare", {{}, "real/pair-base.pdf", "real/pair-moved-image.pdf",
                     "page 2: image moved by (30, 0)\n1 change on 1 page\n"}},
        {"compare", {{}, "forms/image-a.pdf", "forms/image-b.pdf",
                     "page 1: image replaced at (200, 400)\n1 change on 1 page\n"}},
        {"compare", {{}, "real/pair-base.pdf", "real/pair-added-page.pdf", "page 4: page added\n1 change on 1 page\n"}},
        {"text", {{}, "real/pair-base.pdf", "real/pair-changed-word.pdf",
                  "page 2: \"strong\" → \"steady\"\n"
                  "    Figures\n"
                  "  - Demand stayed strong through the summer months.\n"
                  "  + Demand stayed steady through the summer months.\n1 change on 1 page\n"}},
        // The basic reading's view, as it has always been.
        {"compare", {{"--basic"}, "real/pair-base.pdf", "real/pair-changed-word.pdf",
                     "page 2: text changed\n1 difference on 1 page\n"}},
        {"compare", {{"--options", R"({"details":false})"}, "real/pair-base.pdf", "real/pair-mediabox.pdf",
                     "page 3: dimensions changed\n1 difference on 1 page\n"}},
    };
    for (const auto& [sub, c] : cases) {
        std::vector<std::string> args = {sub};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(path(c.a));
        args.push_back(path(c.b));
        const auto r = test::run_cli(args, "-u NO_COLOR");
        EXPECT_EQ(r.out, c.out) << sub << " " << c.a << " " << c.b;
        EXPECT_EQ(r.status, 1) << c.b;
        EXPECT_EQ(r.err, "") << c.b;
    }
}

TEST(DetailView, ContextMustBeANumber) {
    for (const char* v : {"x", "-1", "", "1.5"}) {
        // The same file is given twice, so the status 2 can't come from a difference between the
        // files. It is the option's value that is refused, be it a word, a negative number,
        // nothing or a fraction.
        const auto r = test::run_cli({"compare", "--context", v, path("real/pair-base.pdf"), path("real/pair-base.pdf")});
        EXPECT_EQ(r.status, 2) << v;
        EXPECT_EQ(r.err.rfind("tessary: --context needs a number of words\n", 0), 0u) << v << r.err;
    }
}

// Records a report cannot give yet (pages matched across files) and the
// edge of the short form, through the view itself.
TEST(DetailView, LinesOfHandMadeRecords) {
    auto detailed = [](tessary::diff_kind kind, std::int32_t page, std::int32_t page_a, std::int32_t page_b) {
        tessary::diff d;
        d.kind = kind;
        d.payload = tessary::diff_payload_of(kind);
        d.page = page;
        d.page_a = page_a;
        d.page_b = page_b;
        return d;
    };
    struct row {
        tessary::diff d;
        cli::view_style style;
        std::string out;
    };
    using tessary::diff_kind;
    tessary::diff moved = detailed(diff_kind::text_changed, 3, 2, 3);
    moved.as<tessary::text_diff>()->changes = {{"one", "two three four five", "", ""}};
    tessary::diff short_edge = detailed(diff_kind::text_changed, 1, 1, 1);
    short_edge.as<tessary::text_diff>()->changes = {{"a b c", "e f g", "x y", "z"}, {"a b c d", "", "", ""}};
    tessary::diff removed_page = detailed(diff_kind::page_removed, 4, 4, 0);
    tessary::diff odd = detailed(diff_kind::content_changed, 2, 2, 2);
    // Coordinates are rounded as the report writes them before the view
    // subtracts them: 10.006 - 0.004 shows as 10.01, not 10.
    tessary::diff sized = detailed(diff_kind::dimensions_changed, 1, 1, 1);
    *sized.as<tessary::size_diff>() = {{0.004, 0, 10.006, 10}, {0, 0, 10, 10}};
    tessary::diff image = detailed(diff_kind::image_removed, 1, 1, 1);
    image.as<tessary::image_diff>()->box_a = {10.004, 20, 30.5, 40.126};
    // A name as the report carries it, up to its NUL; a list of values.
    tessary::diff field = detailed(diff_kind::field_changed, 1, 1, 1);
    field.as<tessary::field_diff>()->name = std::string("colour\0hidden", 13);
    field.as<tessary::field_diff>()->to = {tessary::field_value::kind::list, {"red", "blue"}};
    tessary::diff link = detailed(diff_kind::link_changed, 1, 1, 1);
    link.as<tessary::link_diff>()->from = {tessary::field_value::kind::text, {"https://a.example"}};
    // One line per entry, every member that changed; sizes as the report
    // rounds them, a pattern by its name.
    tessary::diff style = detailed(diff_kind::style_changed, 2, 1, 2);
    {
        tessary::style_word bold{"The terms", {}, {}, {}, {}};
        bold.from.font = "Times-Roman";
        bold.to.font = "Times-Bold";
        bold.from.size = 12.004;
        bold.to.size = 14.5;
        tessary::style_word filled{"State", {}, {}, {}, {}};
        filled.from.colour = 0xd00000;
        filled.to.colour = tessary::word_style::pattern;
        filled.from.render = 0;
        filled.to.render = 7;
        style.as<tessary::style_diff>()->words = {bold, filled};
    }
    // A record without its kind's payload is named by its kind.
    tessary::diff bare = detailed(diff_kind::rotation_changed, 1, 1, 1);
    bare.payload = std::monostate{};
    const std::vector<row> rows = {
        {moved, {}, "page 3 (page 2 in A): 1 word removed, 4 added\n"},
        {short_edge, {false, 5}, "page 1: x y \"a b c\" → \"e f g\" z\npage 1: 4 words removed\n"},
        {short_edge, {true, 1},
         "page 1: y \"\033[31;9ma b c\033[0m\" → \"\033[32me f g\033[0m\" z\npage 1: 4 words removed\n"},
        {removed_page, {}, "page 4: page removed\n"},
        {odd, {}, "page 2: content changed\n"},
        {sized, {}, "page 1: size 10.01×10 → 10×10\n"},
        {image, {}, "page 1: image removed from (10, 20), 30.5×40.13\n"},
        {field, {}, "page 1: field \"colour\": [\"red\", \"blue\"] filled in\n"},
        {link, {}, "page 1: link removed: https://a.example\n"},
        {style, {}, "page 2 (page 1 in A): \"The terms\" font Times-Roman → Times-Bold, size 12 → 14.5\n"
                    "page 2 (page 1 in A): \"State\" colour #d00000 → pattern, render 0 → 7\n"},
        {bare, {}, "page 1: rotation changed\n"},
    };
    for (const row& r : rows) {
        std::string out;
        cli::detail_lines(out, r.d, r.style);
        EXPECT_EQ(out, r.out);
        // The count of changes is the count of these lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), tessary::diff_change_count(r.d))
            << r.out;
    }
}

// The last line of the full reading counts the lines above it that name a
// change, and the pages those begin on (a page only A has apart from B's
// page of the same number); the report's "changes" is the same count.
// The readings without the flow's detailed records count their records as
// they always have, and their reports have no "changes".
TEST(ChangeCounts, TheLastLineAndTheReportCountTheListedChanges) {
    struct row {
        std::string sub;
        std::vector<std::string> args;
        const char *a, *b;
        std::string last;  // the last line
        int changes;       // the report's "changes"; -1 for none
    };
    const std::vector<row> rows = {
        {"compare", {}, "real/pair-base.pdf", "real/pair-base.pdf", "identical", 0},
        // One record, two changes of its words.
        {"compare", {}, "forms/base-word.pdf", "forms/nested.pdf", "2 changes on 1 page", 2},
        // The text view's lines of text name no change.
        {"text", {}, "forms/base-word.pdf", "forms/nested.pdf", "2 changes on 1 page", 2},
        {"compare", {}, "forms/base-word.pdf", "forms/formimage-moved.pdf", "3 changes on 1 page", 3},
        {"compare", {}, "producers/pdflatex-t1-base.pdf", "align/pdflatex-t1-no1-word.pdf", "2 changes on 2 pages", 2},
        {"compare", {"--options", R"({"align":false})"}, "real/pair-base.pdf", "updates/page-deleted.pdf",
         "3 changes on 2 pages", 3},
        {"compare", {"--options", R"({"flow":false})"}, "forms/base-word.pdf", "forms/nested.pdf",
         "1 difference on 1 page", -1},
        {"compare", {"--options", R"({"details":false})"}, "forms/base-word.pdf", "forms/nested.pdf",
         "1 difference on 1 page", -1},
        {"text", {"--basic"}, "forms/base-word.pdf", "forms/nested.pdf", "1 difference on 1 page", -1},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {r.sub};
        args.insert(args.end(), r.args.begin(), r.args.end());
        args.push_back(path(r.a));
        args.push_back(path(r.b));
        const std::string what = r.sub + " " + r.b;
        const auto shown = test::run_cli(args, "NO_COLOR=1");
        const std::string& out = shown.out;
        ASSERT_FALSE(out.empty()) << what;
        const std::size_t end = out.rfind('\n', out.size() - 2);
        EXPECT_EQ(out.substr(end == std::string::npos ? 0 : end + 1), r.last + "\n") << what;
        args.insert(args.begin() + 1, "--json");
        const auto json = tessary::json::parse(test::run_cli(args).out);
        ASSERT_TRUE(json.has_value()) << what;
        const value* changes = json->get("changes");
        if (r.changes < 0) {
            EXPECT_EQ(changes, nullptr) << what;
            continue;
        }
        ASSERT_NE(changes, nullptr) << what;
        EXPECT_EQ(changes->integer(), r.changes) << what;
        // One line of the view for each change.
        std::size_t named = 0;
        for (std::size_t at = 0; (at = out.find("page ", at)) != std::string::npos; at = out.find('\n', at))
            if (at == 0 || out[at - 1] == '\n') ++named;
        EXPECT_EQ(named, static_cast<std::size_t>(r.changes)) << what << "\n" << out;
    }
}

TEST(DetailView, ChangedWordsAreColouredOnATerminal) {
    if (!test::have_tool("script")) GTEST_SKIP() << "skipped: script not installed";
    // A trial run with a command that does nothing shows whether script can open a terminal and
    // knows these options. If not, the test is skipped and doesn't fail for a reason outside the
    // program.
    if (test::run("script -qec true /dev/null >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "skipped: script cannot open a terminal here";
    const std::string cmd = std::string(TESSARY_CLI) + " compare --context 1 " +
                            test::shell_quote(path("real/pair-base.pdf")) + " " +
                            test::shell_quote(path("real/pair-changed-word.pdf"));
    // The command is a single argument, which script hands to a shell, hence the quoted paths in
    // it. The e among the options makes script return the command's own status, so the 1 is the
    // program's.
    auto tty = test::run_words({"script", "-qec", cmd, "/dev/null"}, "-u NO_COLOR");
    EXPECT_EQ(tty.status, 1);
    // Context words in the terminal's own colour; removed red and struck
    // through, added green.
    EXPECT_NE(tty.out.find("page 2: stayed \"\033[31;9mstrong\033[0m\" → \"\033[32msteady\033[0m\" through"),
              std::string::npos)
        << tty.out;
    auto no_color = test::run_words({"script", "-qec", cmd, "/dev/null"}, "NO_COLOR=1");
    EXPECT_NE(no_color.out.find("page 2: stayed \"strong\" → \"steady\" through"), std::string::npos) << no_color.out;
    // Not a single escape character may be left in the whole output, which also covers the lines
    // that the search above doesn't look at.
    EXPECT_EQ(no_color.out.find('\033'), std::string::npos);
}

}  // namespace
