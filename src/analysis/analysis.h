// Page analysis: one page's content interpreted into text, words with
// estimated boxes, image placements and a content fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "document/value.h"
#include "foundation/buf.h"
#include "foundation/hash.h"
#include "foundation/reading.h"

namespace tessary {

// [a b c d e f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// M × N: first M, then N.
matrix matrix_mul(const matrix& m, const matrix& n);

// How a word is shown, as the full reading with flow sees its first
// glyph: the font by its name without the subset tag, the size on the page
// (the font size times the length of the text matrix's and CTM's vertical
// column, in points), the paint colour and the render mode.
struct word_style {
    // The colour as 0xRRGGBB, or one of these for what no device
    // conversion gives.
    static constexpr std::int32_t pattern = -1, other_space = -2, unknown = -3;
    std::string font;
    double size = 0;
    std::int32_t colour = unknown;
    std::int32_t render = 0;
};

struct word {
    std::string text;   // UTF-8
    double x = 0, y = 0, w = 0, h = 0;
    double font_size = 0;
    // The word's style in its page's list (page_analysis::styles); -1
    // where styles are not collected.
    std::int32_t style = -1;
    // What the word is compared by, when not its text: in the full reading
    // a glyph that no map explains stands for its font and code here.
    std::string key;
    [[nodiscard]] std::string_view compared() const {
        return key.empty() ? std::string_view(text.c_str()) : std::string_view(key);
    }
};

struct image {
    char name[32] = {0};  // XObject name cut to 31 bytes (whole UTF-8 characters in the full reading), or "InlineImage"
    // The box of the corners (0, 0) and (1, 1) of the image's square.
    double x = 0, y = 0, w = 0, h = 0;
    // The current matrix where it is drawn: it maps the image's unit
    // square onto the page, all four corners (a rotated or skewed image
    // lies where they say, not in the box above).
    matrix placed;
    // What the image shows (how.drawing); 0 when not taken.
    std::uint64_t print = 0;
};

struct page_analysis {
    std::int32_t page_number = 0;
    double box_w = 0, box_h = 0;
    // The lower-left corner of the box in the drawing reading, where the
    // part of the drawing a page shows counts; 0 0 otherwise.
    double box_x = 0, box_y = 0;
    std::int32_t rotation = 0;
    std::string text;             // "" when the page has no content
    std::vector<word> words;
    std::vector<image> images;
    std::uint64_t content_hash = 0;
    // Made by the full reading of fonts with flow: the words carry their
    // styles, and drawing_hash is the fingerprint of what the page paints
    // but its glyphs (content_hash where the drawing is not recorded).
    bool flow_read = false;
    std::uint64_t drawing_hash = 0;
    // The distinct styles of the words (with flow), in order of first use.
    std::vector<word_style> styles;
    // The text the page is compared by, when it is not `text` (see word::key).
    std::string compare_text;
    bool has_compare_text = false;
    [[nodiscard]] std::string_view compared_text() const {
        return has_compare_text ? std::string_view(compare_text) : std::string_view(text.c_str());
    }
    [[nodiscard]] std::int32_t word_count() const { return static_cast<std::int32_t>(words.size()); }
    [[nodiscard]] std::int32_t image_count() const { return static_cast<std::int32_t>(images.size()); }
};

// Widths of one standard font, in thousandths of the font size, by byte.
using width_table = std::int16_t[256];

struct font {
    char name[64] = {0};                 // resource name, without slash
    const std::int16_t* widths = nullptr;  // one of the fourteen tables
    std::int32_t has_base_font = 0;
};

extern const width_table zapfdingbats_widths, times_roman_widths, times_italic_widths,
    times_bolditalic_widths, times_bold_widths, symbol_widths, helvetica_widths,
    helvetica_oblique_widths, helvetica_boldoblique_widths, helvetica_bold_widths,
    courier_widths, courier_oblique_widths, courier_boldoblique_widths, courier_bold_widths;

// The table for a /BaseFont name (case-insensitive substring, fixed order).
const std::int16_t* widths_for_base_font(std::string_view base_font);

// The advance of each byte for one width table and font size.
struct advance_cache {
    double of[256];
    const std::int16_t* widths = nullptr;
    double size = 0;
    bool valid = false;
};

struct font_info;
struct doc_cache;

// The full reading's state of one page pass: the fonts by their resource
// names, the text state the basic reading does not track, the word being
// built glyph by glyph, and the fingerprint of what the page shows.
struct full_font {
    std::string name;  // resource name, as the format reads it
    std::shared_ptr<const font_info> info;
};
struct text_state {
    const full_font* font = nullptr;
    double size = 12, char_spacing = 0, word_spacing = 0, scale = 1, rise = 0, leading = 14;
};
struct full_pass {
    std::vector<full_font> fonts;
    text_state ts;
    std::vector<text_state> saved;  // with q, bounded as the matrices are
    std::size_t saved_floor = 0;    // a form's Q does not restore below it
    // The fonts in effect: a form's own, or null for `fonts`.
    const std::vector<full_font>* font_list = nullptr;
    // The word being built: its text, the text it is compared by, its box
    // (min and max corners) and its last glyph.
    std::u32string text, key;
    bool key_differs = false;     // key is kept (some glyph of the word had no text)
    bool open = false;
    struct word_box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;                  // the word's
        double last_sx = 0, last_sy = 0, last_ex = 0, last_ey = 0;  // its last glyph's start and end
        double size = 0;
    };
    word_box box;
    bool last_accent = false;     // the last glyph was an accent on its own
    bool last_single = false;     // the last glyph's text is one character
    double accent_overlap = 0;    // how far that accent overlaps the letter before it
    std::string page_key;         // the page text as it is compared
    // With flow, each word's style: the list, and what the last entry was
    // made from, so a word in the style of the one before costs a few
    // comparisons.
    bool styles = false;
    std::vector<word_style> style_list;
    std::vector<const font_info*> style_fonts;  // the font each entry was made from
    std::int32_t open_style = -1;  // the open word's
    bool unmapped = false;        // some glyph had no text
    std::uint64_t hash = fnv_basis;
};

class painter;

struct interp {
    font fonts[64];
    std::int32_t font_count = 0;
    const font* cur_font = nullptr;
    double font_size = 12;
    matrix ctm_stack[32];
    std::int32_t ctm_depth = 0;
    matrix ctm, tm, tlm;
    double tx = 0;
    double leading = 14;
    std::vector<word> words;
    buf word_buf;
    std::int32_t word_open = 0;
    double word_start_x = 0, word_start_y = 0, word_end_x = 0;
    std::vector<image> images;
    buf page_text;
    advance_cache advance;
    bool collect_words = true;  // false: the words go only into the page text
    // The full reading of fonts (null: the basic reading).
    std::unique_ptr<full_pass> full;
    doc_cache* cache = nullptr;

    // Forms drawn and images fingerprinted (how.forms, how.drawing): the
    // document, the resources in effect, the chain of forms being drawn and
    // the form bytes the page may still interpret, and the fill colour a
    // stencil mask is painted with (saved with the matrices).
    const doc* d = nullptr;
    const page* pg = nullptr;
    bool forms = false, drawing = false;
    bool resources_read = false;      // the page's are read at its first Do or BI
    pdf_value page_xobjects, page_colour_spaces;
    const pdf_value* xobjects = nullptr;
    const pdf_value* colour_spaces = nullptr;
    const font* font_list = nullptr;  // the basic reading's fonts in effect, or null for `fonts`
    std::int32_t font_list_count = 0;
    std::vector<std::int64_t> form_chain;
    std::int64_t form_budget = 0;
    std::int32_t ctm_floor = 0;       // a form's Q does not restore below it
    std::uint64_t fill = 0;
    std::uint64_t fill_stack[32] = {};

    // What the page paints, recorded in the full reading with "drawing"
    // (null otherwise), and the resources it looks up by name.
    std::shared_ptr<painter> paint;
    pdf_value page_ext_gstates, page_patterns, page_shadings;
    const pdf_value* ext_gstates = nullptr;
    const pdf_value* patterns = nullptr;
    const pdf_value* shadings = nullptr;
};

// Makes the page's XObjects known to `in` as `how` asks: with neither
// forms nor drawing, a Do records a placement by name alone, as always.
void interp_use_xobjects(const doc& d, const page& p, interp& in, const reading& how);

// Fills in.fonts from the page's /Resources /Font entries.
void build_font_list(const doc& d, const page& p, interp& in, const reading& how = {});

// Interprets one page's decoded content with the fonts already in `in`:
// one forward pass that tracks the matrices, the font and its size, and
// collects words, page text and image placements into `in`.  Any bytes are
// accepted; what begins no token is skipped.
void interp_run(interp& in, std::string_view content);

// Draws form XObject `form` as an annotation's appearance after the page
// content: its /BBox, transformed by its /Matrix, fitted onto rect (x0 y0
// x1 y1 in the page's default space), from the initial graphics state.  Its
// text and images join the page's as a drawn form's do.  A form without a
// /BBox, or one or a rect without area, draws nothing.
void interp_draw_appearance(interp& in, std::int64_t form, const double (&rect)[4]);

// Analyses page `index` (0-based) of d into out.  Never fails.
void analyze_page(const doc& d, int index, page_analysis& out, const reading& how = {});
void page_analysis_free(page_analysis& pa);

// The steps of analyze_page, for a caller that needs the word list or the
// fingerprint only in some cases.
//
// A page's decoded content as the analysis obtains it; found is 0 when no
// content stream of the page could be decoded.
struct page_content {
    buf bytes;
    bool found = false;
};
// Fetches the content of page `index` (0-based) into c.
void page_content_get(const doc& d, int index, page_content& c, const reading& how = {});
// The fingerprint analyze_page gives a page with content c: the FNV-1a of
// the bytes, 0 when none were found.  Equal contents have equal ones.
[[nodiscard]] std::uint64_t page_content_fingerprint(const page_content& c);
// analyze_page over the content c of page `index`, without the fingerprint
// (content_hash stays 0) and, unless with_words, without the word list;
// everything else, the page text included, is what analyze_page gives.
void analyze_page_content(const doc& d, int index, const page_content& c, page_analysis& out, bool with_words,
                          const reading& how = {}, doc_cache* cache = nullptr);
// The page number, box and rotation of page `index`, as analyze_page gives
// them for the reading `how`, with no text, words or images and a
// fingerprint of 0.
void analyze_page_geometry(const doc& d, int index, page_analysis& out, const reading& how = {});
// Whether page ia of a and page ib of b get the same font list (names, width
// tables and base-font marks, in order).  The interpreter reads nothing of
// the document but its fonts, so two such pages with equal contents have
// equal texts, words, images and fingerprints.
[[nodiscard]] bool page_fonts_equal(const doc& a, int ia, const doc& b, int ib, const reading& how = {},
                                    doc_cache* cache_a = nullptr, doc_cache* cache_b = nullptr);
void interp_free(interp& in);
// Records a placement of the unit square under the current matrix.
void interp_add_image(interp& in, std::string_view name, std::uint64_t print = 0);

// The bytes that end a run of plain bytes in a literal string.
inline constexpr std::array<bool, 256> literal_special_bytes = [] {
    std::array<bool, 256> t{};
    t['\\'] = t['('] = t[')'] = true;
    return t;
}();
constexpr bool literal_special(unsigned char c) { return literal_special_bytes[c]; }

// The first position from i on (up to n) whose byte ends a run of plain
// bytes in a literal string, or n.  Eight bytes are tested at a time.
inline std::int64_t literal_run_end(std::string_view s, std::int64_t i, std::int64_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    // A byte of x is zero exactly where this has its high bit set.
    auto zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    while (i + 8 <= n) {
        std::uint64_t v;
        std::memcpy(&v, s.data() + i, 8);
        if (zero_byte(v ^ (ones * '\\')) | zero_byte(v ^ (ones * '(')) | zero_byte(v ^ (ones * ')'))) break;
        i += 8;
    }
    while (i < n && !literal_special(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]))) ++i;
    return i;
}

// The string tokens of a content stream: each appends the string's bytes
// to out and sets *end to the position after the token.  pos is the
// opening "(" of a literal string or the "<" of a hexadecimal one (decoded
// by hex_string_decode, as the value reader decodes it).
void parse_literal_string(std::string_view s, std::int64_t pos, buf& out, std::int64_t* end);
void parse_hex_string(std::string_view s, std::int64_t pos, buf& out, std::int64_t* end);

// Shows a byte string with the current font, size and text matrix.
void interp_emit_string(interp& in, std::string_view bytes);

// Ends the word being built.
void interp_flush_word(interp& in);

// The full reading's string showing: each code through its font, with the
// character and word spacing, the horizontal scaling and the rise; words
// end at spaces, gaps and line changes.  The glyphs also feed the page's
// fingerprint.
void full_show(interp& in, std::string_view bytes);
void full_flush_word(interp& in);
// Moves the text position by a TJ number (thousandths of the font size).
void full_adjust(interp& in, double thousandths);
// Feeds bytes to the page's fingerprint.
void full_hash(interp& in, std::string_view bytes);
// Ends the pass: the last word, and the page texts and fingerprint into out.
void full_finish(interp& in, page_analysis& out);

}  // namespace tessary
