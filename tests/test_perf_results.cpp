// The fast paths of the analysis and the comparison give the results the
// plain code gave, bit for bit: every page analysis (text, words with their
// boxes, images, fingerprint) and every comparison of document pairs is
// reduced to a digest, and the digests are the ones the plain code
// produced on the same inputs before the fast paths existed.
//
// The inputs are the PDF fixtures and documents generated here from a fixed
// seed, with content that reaches every path of the string showing and word
// assembly: several fonts and sizes, matrices, TJ arrays with wide and
// narrow steps, hexadecimal and escaped strings, bytes above 0x7F, NULs,
// images and inline images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "compare/compare.h"
#include "doc_fixture.h"
#include "support.h"

using namespace tessary;

namespace {

class digest {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001b3ULL;
        }
    }
    void text(std::string_view s) {
        number(static_cast<std::uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void number(std::uint64_t v) { bytes(&v, sizeof v); }
    void real(double d) { bytes(&d, sizeof d); }  // the bit pattern
    [[nodiscard]] std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

void add_analysis(digest& g, const page_analysis& pa) {
    g.number(static_cast<std::uint64_t>(pa.page_number));
    g.real(pa.box_w);
    g.real(pa.box_h);
    g.number(static_cast<std::uint64_t>(pa.rotation));
    g.text(pa.text);
    g.number(pa.words.size());
    for (const word& w : pa.words) {
        g.text(w.text);
        for (double v : {w.x, w.y, w.w, w.h, w.font_size}) g.real(v);
    }
    g.number(pa.images.size());
    for (const image& im : pa.images) {
        g.text(im.name);
        for (double v : {im.x, im.y, im.w, im.h}) g.real(v);
    }
    g.number(pa.content_hash);
}

void add_result(digest& g, const diff_result& r) {
    g.number(static_cast<std::uint64_t>(r.identical));
    g.number(static_cast<std::uint64_t>(r.pages_compared));
    g.number(r.items.size());
    for (const diff& d : r.items) {
        g.number(static_cast<std::uint64_t>(d.page));
        g.text(d.type());
        const text_diff* t = d.as<text_diff>();
        const bool has_text = t && t->text;
        g.number(has_text ? 1 : 0);
        if (has_text) g.text(*t->text);
        const diff_marks marks = marks_of(d);
        for (const std::span<const rect> list : {marks.added, marks.removed}) {
            g.number(list.size());
            for (const rect& x : list)
                for (double v : {x.x, x.y, x.w, x.h}) g.real(v);
        }
    }
}

std::uint64_t analyses_digest(const doc& d) {
    digest g;
    for (int i = 0; i < d.page_count(); ++i) {
        page_analysis pa;
        analyze_page(d, i, pa);
        add_analysis(g, pa);
        page_analysis_free(pa);
    }
    return g.value();
}

std::uint64_t compare_digest(const doc& a, const doc& b) {
    diff_result r;
    compare_docs(a, b, r);
    digest g;
    add_result(g, r);
    diff_result_free(r);
    return g.value();
}

// Random page content in the generator's fixed vocabulary.
class content_maker {
public:
    explicit content_maker(unsigned seed) : rng_(seed) {}

    std::string page(int lines) {
        std::string s;
        s += pick({"", "q 1 0 0 1 10 20 cm ", "q 0.8 0.1 -0.1 0.9 30 40 cm ", "q 2 0 0 2 0 0 cm "});
        s += "BT /F" + std::to_string(1 + r(5)) + " " + std::to_string(6 + r(14)) + " Tf 14 TL ";
        s += std::to_string(40 + r(100)) + " " + std::to_string(600 + r(150)) + " Td\n";
        for (int l = 0; l < lines; ++l) {
            switch (r(9)) {
                case 0: s += "(" + words(6) + ") Tj T*\n"; break;
                case 1: s += "[(" + words(2) + ") " + kern() + " (" + words(2) + ") " + kern() + " (" + words(1) + ")] TJ T*\n"; break;
                case 2: s += "<" + hex(words(3)) + "> Tj 0 -14 Td\n"; break;
                case 3: s += "(" + words(3) + " \\(nested \\\\ \\101\\102 \\7x\\n) Tj T*\n"; break;
                case 4: s += "(" + high_bytes() + ") Tj T*\n"; break;
                case 5: s += "/F" + std::to_string(1 + r(5)) + " " + std::to_string(5 + r(20)) + ".5 Tf (" + words(4) + ") ' \n"; break;
                case 6: s += "1 0 0 1 " + std::to_string(r(500)) + " " + std::to_string(r(700)) + " Tm (" + words(3) + ") Tj\n"; break;
                case 7: s += "3 2 (" + words(3) + ") \" ET q 50 0 0 40 " + std::to_string(r(400)) + " 100 cm /Im1 Do Q BT\n"; break;
                default:
                    s += "( " + words(2) + std::string(1, '\0') + words(1) + " " + words(1) + "  " + words(1) + "\t" +
                         words(2) + "\r) Tj 20 TL T*\n";
                    break;
            }
        }
        s += "ET";
        if (r(3) == 0) s += " BI /W 2 /H 2 ID \x01\x02 EI";
        s += " Q";
        return s;
    }

    std::string words(int n) {
        static const char* vocab[] = {"alpha", "beta", "the", "of", "Quarterly", "report", "2024", "x",
                                      "AVAWAY", "fi", "mm", "wide", "i", "-", "naive", "end."};
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += vocab[r(std::size(vocab))];
        }
        return s;
    }

    unsigned r(std::size_t k) { return static_cast<unsigned>(rng_() % k); }

private:
    std::mt19937 rng_;

    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + r(options.size()));
    }
    std::string kern() { return std::to_string(static_cast<int>(r(400)) - 200); }
    std::string hex(const std::string& s) {
        std::string out;
        char t[3];
        for (unsigned char c : s) {
            std::snprintf(t, sizeof t, "%02X", c);
            out += t;
        }
        return out;
    }
    std::string high_bytes() {
        std::string s;
        for (int i = 0; i < 12; ++i) {
            const unsigned char c = static_cast<unsigned char>(0x80 + r(128));
            s += (c == '(' || c == ')' || c == '\\') ? 'q' : static_cast<char>(c);
            if (r(4) == 0) s += ' ';
        }
        return s;
    }
};

// The five fonts of the generated documents (the fourth without a base font).
const std::vector<std::string> default_fonts = {
    "/BaseFont /Helvetica", "/BaseFont /Times-BoldItalic", "/BaseFont /Courier", "", "/BaseFont /Symbol"};

// A document of the given pages with five fonts and an image resource.
std::string generated_pdf(const std::vector<std::string>& contents, const std::vector<std::string>& fonts = default_fonts,
                          std::string_view media_box = "[0 0 612 792]") {
    const int pages = static_cast<int>(contents.size());
    test::pdf_builder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
    b.add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (std::size_t f = 0; f < fonts.size(); ++f)
        b.add(static_cast<std::int64_t>(3 + f), "<< /Type /Font /Subtype /Type1 " + fonts[f] + " >>");
    b.add(8, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >>\nstream\nx\nendstream");
    for (int p = 0; p < pages; ++p) {
        // "-" stands for a page without content.
        const bool none = contents[static_cast<std::size_t>(p)] == "-";
        b.add(10 + 2 * p,
              "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media_box) +
                  " /Resources << /Font << /F1 3 0 R /F2 4 0 R "
              "/F3 5 0 R /F4 6 0 R /F5 7 0 R >> /XObject << /Im1 8 0 R >> >>" +
              (none ? std::string(" >>") : " /Contents " + std::to_string(11 + 2 * p) + " 0 R >>"));
        if (none) continue;
        const std::string z = test::zlib_compress(contents[static_cast<std::size_t>(p)], 6);
        b.add(11 + 2 * p, "<< /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z +
                              "\nendstream");
    }
    return b.bytes();
}

// The generated documents: a base and three variants of it.
struct generated {
    std::string base, word_changed, lines_changed, shorter;
};

// Replaces the first occurrence of what at or after from.
void replace_first(std::string& s, std::string_view what, std::string_view with, std::size_t from = 0) {
    const std::size_t at = s.find(what, from);
    if (at != std::string::npos) s.replace(at, what.size(), with);
}

generated documents() {
    content_maker m(4242);
    std::vector<std::string> pages;
    for (int p = 0; p < 12; ++p) pages.push_back(m.page(20 + 3 * p));
    // Pages without text: no content at all, only graphics, nothing.
    pages.push_back("-");
    pages.push_back("q 0 0 10 10 re f Q");
    pages.push_back("");
    pages.push_back("-");
    generated g;
    g.base = generated_pdf(pages);

    // One word changed on page 5.
    std::vector<std::string> v = pages;
    replace_first(v[4], "report", "rapport", v[4].size() / 2);
    replace_first(v[4], "the", "THE", v[4].size() / 2);
    g.word_changed = generated_pdf(v);

    // Lines dropped and added, a font size and a position changed.
    v = pages;
    for (int p : {1, 3, 8}) {
        std::string& c = v[static_cast<std::size_t>(p)];
        const std::size_t a = c.find('\n', c.size() / 3), b = c.find('\n', a + 1);
        if (a != std::string::npos && b != std::string::npos) c.erase(a, b - a);
    }
    v[6].insert(v[6].find('\n') + 1, "(" + m.words(9) + ") Tj T*\n");
    replace_first(v[10], " Tf", "0 Tf");
    replace_first(v[11], " Td", "1 Td");
    replace_first(v[2], "/Im1 Do", "/Im1 Do q 10 0 0 10 5 5 cm /Im1 Do Q");
    v[5] = "0.5 g " + v[5];  // the same text, other content
    v[12] = "q Q";
    v[13] = "q 0 0 20 10 re f Q";
    v[15] = "";
    g.lines_changed = generated_pdf(v);

    // Page 7 left out.
    v = pages;
    v.erase(v.begin() + 6);
    g.shorter = generated_pdf(v);
    return g;
}

struct expected {
    const char* name;
    std::uint64_t value;
};

// Recorded from the plain code.
constexpr expected expected_digests[] = {
    {"analysis fixtures/decode/plain.pdf", 0x1498c89333e2a1f4ULL},
    {"analysis fixtures/decode/reportlab.pdf", 0x8f9e40f9aa10c270ULL},
    {"analysis fixtures/decode/ghostscript.pdf", 0x1498c89333e2a1f4ULL},
    {"analysis fixtures/analysis/reportlab_fonts.pdf", 0xaae69c3acee93dc6ULL},
    {"analysis base", 0xa3e91ed8fc19dccfULL},
    {"analysis word_changed", 0xb4cb426de75f07c7ULL},
    {"analysis lines_changed", 0xee039b90bb1f7582ULL},
    {"analysis shorter", 0x1e69c3a9d95ec1d7ULL},
    {"compare base base", 0x4b0bf31c7423bcb4ULL},
    {"compare base word_changed", 0xfbbfc95c0aa047a6ULL},
    {"compare base lines_changed", 0x70b7d22983efe54aULL},
    {"compare base shorter", 0xc92a413a6a7ad921ULL},
    {"compare shorter base", 0xf527bebeeeef0408ULL},
    {"compare lines_changed word_changed", 0x3def11a0712c3c2dULL},
    {"compare fixtures reportlab ghostscript", 0x491fae34bf5b5078ULL},
};

std::uint64_t expected_for(std::string_view name) {
    for (const expected& e : expected_digests)
        if (name == e.name) return e.value;
    ADD_FAILURE() << "no expected digest for " << name;
    return 0;
}

void check(std::string_view name, std::uint64_t value) {
    char t[32];
    std::snprintf(t, sizeof t, "0x%016llxULL", static_cast<unsigned long long>(value));
    EXPECT_EQ(value, expected_for(name)) << "    {\"" << name << "\", " << t << "},";
}

TEST(PerfResults, AnalysesAndComparisonsAreUnchanged) {
    const char* fixtures[] = {"decode/plain.pdf", "decode/reportlab.pdf", "decode/ghostscript.pdf",
                              "analysis/reportlab_fonts.pdf"};
    std::vector<std::unique_ptr<test::loaded>> fx;
    for (const char* f : fixtures) {
        fx.push_back(std::make_unique<test::loaded>(test::read_file(test::fixture(f))));
        ASSERT_EQ(fx.back()->ok, 1) << f;
        check(std::string("analysis fixtures/") + f, analyses_digest(fx.back()->d));
    }

    const generated g = documents();
    test::loaded base(g.base), word_changed(g.word_changed), lines_changed(g.lines_changed), shorter(g.shorter);
    for (auto* l : {&base, &word_changed, &lines_changed, &shorter}) ASSERT_EQ(l->ok, 1);
    check("analysis base", analyses_digest(base.d));
    check("analysis word_changed", analyses_digest(word_changed.d));
    check("analysis lines_changed", analyses_digest(lines_changed.d));
    check("analysis shorter", analyses_digest(shorter.d));
    check("compare base base", compare_digest(base.d, base.d));
    check("compare base word_changed", compare_digest(base.d, word_changed.d));
    check("compare base lines_changed", compare_digest(base.d, lines_changed.d));
    check("compare base shorter", compare_digest(base.d, shorter.d));
    check("compare shorter base", compare_digest(shorter.d, base.d));
    check("compare lines_changed word_changed", compare_digest(lines_changed.d, word_changed.d));
    check("compare fixtures reportlab ghostscript", compare_digest(fx[1]->d, fx[2]->d));
}

// The pass without words gives each page the text, images and everything
// else of the full analysis (the comparison decides by it whether the words
// are needed at all).
TEST(PerfResults, TextPassMatchesTheFullAnalysis) {
    const generated g = documents();
    std::vector<std::string> files = {g.base, g.word_changed, g.lines_changed, g.shorter};
    for (const char* f : {"decode/plain.pdf", "decode/reportlab.pdf", "decode/ghostscript.pdf",
                          "analysis/reportlab_fonts.pdf"})
        files.push_back(test::read_file(test::fixture(f)));
    int pages = 0;
    for (const std::string& file : files) {
        test::loaded l(file);
        ASSERT_EQ(l.ok, 1);
        for (int i = 0; i < l.d.page_count(); ++i, ++pages) {
            page_analysis full, text_only, with_words;
            analyze_page(l.d, i, full);
            page_content c;
            page_content_get(l.d, i, c);
            analyze_page_content(l.d, i, c, text_only, false);
            analyze_page_content(l.d, i, c, with_words, true);
            EXPECT_EQ(text_only.text, full.text) << "page " << i + 1;
            EXPECT_TRUE(text_only.words.empty());
            text_only.words = full.words;
            text_only.content_hash = with_words.content_hash = page_content_fingerprint(c);
            digest a, b, w;
            add_analysis(a, full);
            add_analysis(b, text_only);
            add_analysis(w, with_words);
            EXPECT_EQ(a.value(), b.value()) << "page " << i + 1;
            EXPECT_EQ(a.value(), w.value()) << "page " << i + 1;
        }
    }
    EXPECT_GT(pages, 40);
}

// The generated inputs reach what the digests are meant to cover.
TEST(PerfResults, GeneratedInputsReachEveryPath) {
    const generated g = documents();
    test::loaded base(g.base), lines_changed(g.lines_changed);
    ASSERT_EQ(base.ok, 1);
    ASSERT_EQ(lines_changed.ok, 1);
    std::size_t words = 0, high = 0, images = 0;
    for (int i = 0; i < base.d.page_count(); ++i) {
        page_analysis pa;
        analyze_page(base.d, i, pa);
        words += pa.words.size();
        images += pa.images.size();
        for (const word& w : pa.words)
            for (unsigned char c : w.text) high += c >= 0x80;
        page_analysis_free(pa);
    }
    EXPECT_GT(words, 1000u);
    EXPECT_GT(high, 100u);
    EXPECT_GT(images, 10u);

    diff_result r;
    compare_docs(base.d, lines_changed.d, r);
    int text_records = 0, rects = 0, content_records = 0;
    for (const diff& d : r.items) {
        text_records += d.kind == diff_kind::text_changed;
        content_records += d.kind == diff_kind::content_changed;
        const diff_marks marks = marks_of(d);
        rects += static_cast<int>(marks.added.size() + marks.removed.size());
    }
    diff_result_free(r);
    EXPECT_GE(text_records, 4);
    EXPECT_GE(content_records, 3);
    EXPECT_GE(rects, 6);
}

// compare_docs does not interpret a pair with equal contents and equal font
// lists (in the full reading: fonts of equal names and signatures, read once
// per document).  Against the plain comparison — both pages analysed in
// full, each with fonts read afresh, then compared — it gives the same
// records on pairs whose contents are equal but whose fonts or page sizes
// are not, in both readings.
TEST(PerfResults, PairsLeftUninterpretedCompareAsTheFullAnalysisDoes) {
    content_maker m(77);
    std::vector<std::string> pages;
    for (int p = 0; p < 6; ++p) pages.push_back(m.page(12 + 4 * p));
    pages.push_back("-");
    pages.push_back("");
    pages.push_back("BT /F5 12 Tf 72 700 Td (\\205\\223 end) Tj ET");  // cp1252 bytes in F5

    std::vector<std::string> times = default_fonts, based = default_fonts, fewer = default_fonts,
                             mapped = default_fonts, encoded = default_fonts;
    times[0] = "/BaseFont /Times-Roman";     // other widths for F1
    based[3] = "/BaseFont /Helvetica";       // F4 gains a base font: bytes above 0x7F read as cp1252
    fewer.pop_back();                        // F5 missing: its text falls back to no font
    // Only the full reading sees these: F1's codes mean other letters.
    mapped[0] = "/BaseFont /Helvetica /Encoding << /Differences [97 /b /c /d] >>";
    encoded[4] = "/BaseFont /Symbol /Encoding /WinAnsiEncoding";
    std::vector<std::string> swapped = pages;
    std::swap(swapped[6], swapped[7]);       // no content against empty content

    struct variant {
        const char* name;
        std::string file;
        bool texts_differ;       // the plain comparison finds a text difference
        bool full_texts_differ;  // the same in the full reading
    };
    // Widths move the word boxes only, and those take part only where the
    // texts differ: that pair has no record, as the fast path says.
    const variant variants[] = {
        {"same", generated_pdf(pages), false, false},
        // In the full reading words end at gaps, which the widths decide.
        {"other widths", generated_pdf(pages, times), false, true},
        {"base font added", generated_pdf(pages, based), true, true},
        {"font missing", generated_pdf(pages, fewer), true, true},
        {"other media box", generated_pdf(pages, default_fonts, "[0 0 595 842]"), false, false},
        {"content missing", generated_pdf(swapped), false, false},
        {"other differences", generated_pdf(pages, mapped), false, true},
        {"other encoding", generated_pdf(pages, encoded), false, true},
    };
    test::loaded base(generated_pdf(pages));
    ASSERT_EQ(base.ok, 1);
    for (const variant& v : variants)
    for (const reading& how : {reading::basic(), reading::all()}) {
        test::loaded other(v.file);
        ASSERT_EQ(other.ok, 1) << v.name;
        for (const auto& [a, b] : {std::pair{&base.d, &other.d}, std::pair{&other.d, &base.d}}) {
            diff_result plain;
            plain.identical = 1;
            plain.pages_compared = std::max(a->page_count(), b->page_count());
            for (int i = 0; i < std::min(a->page_count(), b->page_count()); ++i) {
                page_analysis o, n;
                analyze_page(*a, i, o, how);
                analyze_page(*b, i, n, how);
                compare_page_pair(o, n, plain, true, true, how.flow);
            }
            // Page i against page i, as the loop above pairs them: the
            // alignment (which pairs the swapped contents otherwise) is off.
            reading positional = how;
            positional.align = false;
            diff_result fast;
            compare_docs(*a, *b, fast, true, positional);
            digest pg, fg;
            add_result(pg, plain);
            add_result(fg, fast);
            EXPECT_EQ(fg.value(), pg.value()) << v.name << (how.fonts ? ", full reading" : "");
            bool texts = false;
            for (const diff& d : plain.items) texts |= is_text_kind(d.kind);
            EXPECT_EQ(texts, how.fonts ? v.full_texts_differ : v.texts_differ) << v.name << (how.fonts ? ", full reading" : "");
            diff_result_free(plain);
            diff_result_free(fast);
        }
    }
}

}  // namespace
