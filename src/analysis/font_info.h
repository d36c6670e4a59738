// What the full reading knows of one font: how its codes split, the text
// each code stands for and how far each advances.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/cmap.h"
#include "document/annots.h"
#include "document/doc.h"
#include "document/value.h"

namespace tessary {

// What the words and the fingerprint need of one glyph, beside its text.
struct glyph_meta {
    double width = 0;          // advance per unit of font size
    std::uint64_t digest = 0;  // of the text and the advance: the fingerprint's part
    char32_t single = 0;       // the text when it is one character
    enum : std::uint8_t { mapped = 1, space = 2, line_end = 4, accent = 8, ligature = 16 };
    std::uint8_t flags = 0;
};

// The glyph_meta of a text (mapped or not) of that advance; a glyph that no
// map explains is fingerprinted by its code (of len bytes) instead.
glyph_meta glyph_meta_of(const std::u32string& text, bool mapped, double width, std::uint32_t code = 0, int len = 0);

struct form_info;

struct font_info {
    enum class kind : std::uint8_t { simple, type0, type3 };
    kind k = kind::simple;
    std::string name;  // /BaseFont (or /Name) without its subset tag

    // Simple and Type 3 fonts, by code: the text (empty when nothing maps
    // the code) and the advance per unit of font size.
    std::array<std::u32string, 256> text;
    std::array<double, 256> width{};
    std::array<glyph_meta, 256> meta{};

    // Type0 fonts.
    enum class split : std::uint8_t { two_bytes, encoding, to_unicode };
    split codes = split::two_bytes;     // how a string splits into codes
    bool identity = true;               // CID = code
    bool utf16_codes = false;           // a predefined Unicode CMap: codes are UTF-16
    cmap encoding;                      // an embedded encoding CMap
    cmap to_unicode;
    bool has_to_unicode = false;
    struct width_range {
        std::uint32_t first = 0, last = 0;
        double w = 0;                   // for a range of one width
        std::int64_t index = -1;        // else the first of its widths in `widths`
    };
    std::vector<width_range> w;         // sorted by first
    std::vector<double> widths;
    double dw = 1.0;
    bool vertical = false;              // Identity-V and /WMode 1: read horizontally all the same

    // A digest of everything above: two fonts with equal signatures read
    // every string alike.
    std::uint64_t signature = 0;
};

// Splits the next code of s at pos (pos < s.size()); returns its length.
int font_next_code(const font_info& f, std::string_view s, std::size_t pos, std::uint32_t& code);
// The advance of a code per unit of font size.
double font_code_width(const font_info& f, std::uint32_t code, int len);
// Appends the text of a code (UTF-32); false when nothing maps it.
bool font_code_text(const font_info& f, std::uint32_t code, int len, std::u32string& out);

struct colour_space;

// What the analysis has read of one document so far, kept for the rest of
// the comparison: what many pages share (fonts, inherited resources, forms,
// images, the drawing's definitions and colour spaces) is read once.
struct doc_cache {
    // The fonts, by the number of their font dictionary object.
    std::unordered_map<std::int64_t, std::shared_ptr<const font_info>> by_object;
    // The /Resources dictionary that a page or page tree node has or
    // inherits, by its object number: fonts, forms and images are looked up
    // in it.
    std::unordered_map<std::int64_t, std::shared_ptr<const pdf_value>> node_resources;
    // Form XObjects and image fingerprints, by object number (xobject.h);
    // form_bytes counts the form content kept, which is bounded.
    std::unordered_map<std::int64_t, std::shared_ptr<const form_info>> forms;
    std::size_t form_bytes = 0;
    struct image_entry {
        std::uint64_t print = 0;
        bool stencil = false;
    };
    std::unordered_map<std::int64_t, image_entry> images;
    // What the drawing's resources define, digested once a document by
    // object number: definition digests and colour spaces
    // (paint_resources.h).
    std::unordered_map<std::int64_t, std::uint64_t> definitions;
    std::unordered_map<std::int64_t, std::shared_ptr<const colour_space>> colour_spaces;
    // The annotations of the page read last (xobject.h): pages are compared
    // a pair at a time, and the shortcut, the drawing and the links of one
    // page each ask for them.
    std::int32_t annotations_page = -1;
    std::shared_ptr<const std::vector<annotation>> annotations;
};

// The font that `font` (a font dictionary, or a reference to one) names,
// read once per cache for a reference.  Never null: a font that cannot be
// read gives Helvetica widths and no text map.
std::shared_ptr<const font_info> font_info_get(const doc& d, const pdf_value& font, doc_cache* cache);

// A /BaseFont name without its subset tag: six upper-case letters and "+".
std::string_view font_name_without_tag(std::string_view name);

}  // namespace tessary
