// The font list of a page and the choice of a standard width table.
//
// Embedded font programs and /Widths arrays are never read.  Each font
// resource of the page is only matched, by its /BaseFont name, to the
// nearest of the fourteen standard fonts, whose widths are built in
// (widths.cpp).
//
// The list is gathered by a plain forward scan: from the start of the font
// dictionary every "/Key N G R" up to the end of the text that holds it is
// registered.  The scan does not stop at the dictionary's closing ">>", so
// keys that follow an in-place font dictionary (an /XObject entry, /Parent
// or /Contents of the page itself) are registered as fonts too.  They are
// harmless unless a content stream selects them by that name, and the
// behaviour is kept so that the font list, and with it every width, stays
// the same from one version to the next.
#include <array>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/font_info.h"
#include "analysis/xobject.h"
#include "document/resolve.h"
#include "foundation/scan.h"

namespace tessary {

namespace {

struct width_choice {
    std::string_view text;
    const std::int16_t* table;
};

// Tested in this order; the first text found anywhere in the name wins, so
// the longer names come before the names they contain.
constexpr std::array<width_choice, 14> choices = {{
    {"Courier-BoldOblique", courier_boldoblique_widths},
    {"Courier-Oblique", courier_oblique_widths},
    {"Courier-Bold", courier_bold_widths},
    {"Courier", courier_widths},
    {"Helvetica-BoldOblique", helvetica_boldoblique_widths},
    {"Helvetica-Oblique", helvetica_oblique_widths},
    {"Helvetica-Bold", helvetica_bold_widths},
    {"Helvetica", helvetica_widths},
    {"Times-BoldItalic", times_bolditalic_widths},
    {"Times-Italic", times_italic_widths},
    {"Times-Bold", times_bold_widths},
    {"Times", times_roman_widths},
    {"Symbol", symbol_widths},
    {"ZapfDingbats", zapfdingbats_widths},
}};

constexpr unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether `text` occurs in `s`, ASCII letters compared without case.
bool contains_nocase(std::string_view s, std::string_view text) {
    if (text.size() > s.size()) return false;
    for (std::size_t i = 0; i + text.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < text.size() &&
               lower(static_cast<unsigned char>(s[i + k])) == lower(static_cast<unsigned char>(text[k])))
            ++k;
        if (k == text.size()) return true;
    }
    return false;
}

constexpr std::int64_t max_name = 63;
constexpr std::int32_t max_fonts = 64;

bool is_key_byte(unsigned char c) { return is_alnum(c) || c == '_'; }
bool is_base_font_byte(unsigned char c) { return is_alnum(c) || c == '+' || c == '-' || c == '_'; }

// The text of object num (ending at "endobj"), or none when the object is
// not in the index or has no body.
bool object_text(const doc& d, obj_ref num, std::string_view& text) {
    const obj_entry* e = objvec_find(d.objs, num);
    if (!e || e->body_pos < 0) return false;
    text = obj_text(d.bytes(), *e, text_end::endobj);
    return true;
}

// Where a /Resources or /Font value starts: at its "<" in the same text, or
// at the start of the object it refers to.  False when it is neither.
bool follow_value(const doc& d, std::string_view& text, std::int64_t& pos) {
    const std::int64_t k = skip_ws(text, pos);
    if (k >= slen(text)) return false;
    if (at(text, k) == '<') {
        pos = k;
        return true;
    }
    if (!is_digit(at(text, k))) return false;
    if (!object_text(d, parse_ref_at(text, k), text)) return false;
    pos = 0;
    return true;
}

void register_font(const doc& d, interp& in, std::string_view key, obj_ref ref) {
    font& f = in.fonts[in.font_count++];
    f = font{};
    std::memcpy(f.name, key.data(), key.size());
    f.widths = helvetica_widths;
    std::string_view text;
    if (!object_text(d, ref, text)) return;
    const std::int64_t b = find_name(text, 0, slen(text), "BaseFont");
    if (b < 0) return;
    std::int64_t k = skip_ws(text, b + 1 + 8);
    if (k >= slen(text) || at(text, k) != '/') return;
    const std::int64_t start = ++k;
    while (k < slen(text) && is_base_font_byte(at(text, k))) ++k;
    if (k - start < 1 || k - start > max_name) return;
    f.widths = widths_for_base_font(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(k - start)));
    f.has_base_font = 1;
}

}  // namespace

const std::int16_t* widths_for_base_font(std::string_view base_font) {
    for (const width_choice& c : choices)
        if (contains_nocase(base_font, c.text)) return c.table;
    return helvetica_widths;
}

namespace {

// The full reading's font list: the page's /Resources, inherited from the
// page tree where the page has none, and every entry of its /Font
// dictionary, keys of any length.
void build_full_font_list(const doc& d, const page& p, interp& in) {
    full_pass& fp = *in.full;
    fp.fonts.clear();
    // The /Font dictionary of the page's resources, or of the nearest node
    // above it that has them (read once per node, so the pages of one large
    // /Kids array do not each read their parent again).
    const std::shared_ptr<const pdf_value> resources = page_resources(d, p, in.cache);
    const pdf_value fonts = resources ? doc_get(d, *resources, "Font") : pdf_value{};
    for (const pdf_entry& e : fonts.entries) {
        if (!reserve_doubling(fp.fonts, 16)) break;
        full_font f;
        f.name = e.key;
        f.info = font_info_get(d, e.value, in.cache);
        fp.fonts.push_back(std::move(f));
    }
}

}  // namespace

void build_font_list(const doc& d, const page& p, interp& in, const reading& how) {
    if (how.fonts) {
        try {
            if (!in.full) in.full = std::make_unique<full_pass>();
            in.full->styles = how.flow;
            build_full_font_list(d, p, in);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    std::string_view text;
    if (!object_text(d, p.obj_num, text)) return;
    // Resources inherited from a parent node are not looked at.
    std::int64_t pos = find_name(text, 0, slen(text), "Resources");
    if (pos < 0) return;
    pos += 1 + 9;
    if (!follow_value(d, text, pos)) return;
    pos = find_name(text, pos, slen(text), "Font");
    if (pos < 0) return;
    pos += 1 + 4;
    if (!follow_value(d, text, pos)) return;

    const std::int64_t n = slen(text);
    std::int64_t i = pos;
    while (i < n && in.font_count < max_fonts) {
        if (at(text, i) != '/' || i + 1 >= n) {
            ++i;
            continue;
        }
        std::int64_t j = i + 1;
        while (j < n && is_key_byte(at(text, j))) ++j;
        const std::int64_t len = j - i - 1;
        if (len < 1 || len > max_name) {
            ++i;
            continue;
        }
        const obj_ref ref = parse_ref_at(text, j);
        if (ref > 0)
            register_font(d, in, text.substr(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(len)), ref);
        i = j;
    }
}

}  // namespace tessary
