// The full reading of shown strings: codes through their fonts, glyphs
// placed with the whole text state, words ended where a reader sees them
// end, and a fingerprint of what the page shows.
//
// Every glyph is placed in user space: its origin (the text position, with
// the rise) and its end (plus its advance) are mapped through the text
// matrix, which already holds the transformation that was current at BT or
// Tm.  A word continues while its glyphs follow one another on one line:
//
// - a glyph whose text is white space ends the word (and advances);
// - a glyph that starts more than `word_gap` font sizes past the end of
//   the previous one starts a new word.  0.15 em sits between the kerns
//   inside words (at most about 0.1 em in the fixtures' producers) and the
//   narrowest justified space (about 0.22 em in TeX's fonts), so pdfTeX's
//   words, which are separated by kerns and not by space glyphs, come apart;
// - a glyph off the previous one's baseline by more than half a font size,
//   or starting well before the previous glyph's start, is on another line
//   or another part of the page.
//
// An accent drawn as a glyph of its own over or under a letter (pdfTeX's
// default fonts build é, ü and ç so) overlaps that letter; the two become
// one precomposed character.  Ligature characters are written as their
// letters.
//
// A code that no map explains shows as U+FFFD in the page text; where
// texts are compared it stands for its font and code, so an edit of such
// text is still seen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/analysis.h"
#include "analysis/encodings.h"
#include "analysis/font_info.h"
#include "analysis/paint.h"
#include "foundation/utf8.h"

namespace tessary {

namespace {

constexpr double word_gap = 0.15;       // in font sizes: wider is a word break
constexpr double line_offset = 0.5;     // in font sizes: farther off the baseline is another line
constexpr double back_step = 0.1;       // in font sizes: starting this far before the last glyph starts
constexpr double descent = 0.2, ascent = 0.9;

bool is_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000 ||
           c == 0x202F || c == 0x205F;
}

// The UTF-8 form of t appended to s, in one append (words are short: they
// are encoded on the stack first).
void put_utf8(std::string& s, const std::u32string& t) {
    char small[128];
    if (t.size() * 4 > sizeof small) {
        for (char32_t c : t) utf8_append(s, c);
        return;
    }
    std::size_t n = 0;
    for (char32_t c : t) {
        if (c < 0x80) {
            small[n++] = static_cast<char>(c);
        } else {
            char u[4];
            const std::size_t k = utf8_encode(c, u);
            std::memcpy(small + n, u, k);
            n += k;
        }
    }
    s.append(small, n);
}


// Appends the text t to a word's text, ligatures as their letters.
void append_letters(std::u32string& to, const std::u32string& t) {
    for (char32_t c : t)
        if (!ligature_letters(c, to)) to += c;
}

// The token that stands for an unmapped code where texts are compared.
std::u32string unmapped_key(const font_info* f, std::uint32_t code, int len) {
    std::u32string k = U"\uFFFD[";
    if (f)
        for (unsigned char c : f->name) k += static_cast<char32_t>(c);
    k += U':';
    static constexpr char hex[] = "0123456789abcdef";
    for (int shift = len * 8 - 4; shift >= 0; shift -= 4) k += static_cast<char32_t>(hex[(code >> shift) & 15]);
    k += U']';
    return k;
}

// The combining mark of a spacing accent, or 0.
char32_t combining_mark(char32_t accent) {
    switch (accent) {
        case 0x60: return 0x300;
        case 0xB4: return 0x301;
        case 0x5E: case 0x2C6: return 0x302;
        case 0x7E: case 0x2DC: return 0x303;
        case 0xAF: return 0x304;
        case 0x2D8: return 0x306;
        case 0x2D9: return 0x307;
        case 0xA8: return 0x308;
        case 0x2DA: return 0x30A;
        case 0x2DD: return 0x30B;
        case 0x2C7: return 0x30C;
        case 0xB8: return 0x327;
        case 0x2DB: return 0x328;
        default: return accent >= 0x300 && accent <= 0x36F ? accent : 0;
    }
}

// The text of a letter with an accent drawn over or under it: the
// precomposed character where there is one, else the letter followed by
// the combining mark (which a reader's normalisation composes: Greek
// alpha with an acute).  Empty when the two do not join.
std::u32string join_accent(char32_t base, char32_t accent) {
    if (const char32_t c = compose_accent(base, accent); c != 0) return std::u32string(1, c);
    const char32_t mark = combining_mark(accent);
    if (mark == 0 || base < 0x41 || is_accent(base) || is_space(base)) return {};
    std::u32string s(1, base);
    s += mark;
    return s;
}

// A lone accent that no following letter took joins the letter before it,
// when it overlapped that one.
void settle_accent(full_pass& fp) {
    fp.last_accent = false;
    if (fp.accent_overlap <= 0 || fp.text.size() < 2) return;
    fp.accent_overlap = 0;
    const std::u32string joined = join_accent(fp.text[fp.text.size() - 2], fp.text.back());
    if (joined.empty()) return;
    for (std::u32string* s : {&fp.text, &fp.key}) {
        if (s->size() < 2 || (s == &fp.key && !fp.key_differs)) continue;
        s->resize(s->size() - 2);
        *s += joined;
    }
}

}  // namespace

void full_hash(interp& in, std::string_view bytes) {
    if (in.full) fnv1a_feed(in.full->hash, bytes);
}

void full_flush_word(interp& in) {
    full_pass& fp = *in.full;
    if (fp.last_accent) settle_accent(fp);
    if (fp.open && !fp.text.empty()) {
        std::string text, key;
        try {
            put_utf8(text, fp.text);
            if (fp.key_differs) put_utf8(key, fp.key);
            buf_bytes(in.page_text, text);
            buf_bytes(in.page_text, " ", 1);
            // The compared text is the page text until the first unmapped
            // glyph; only from then on is it kept apart.
            if (fp.unmapped) {
                fp.page_key += key.empty() ? text : key;
                fp.page_key += ' ';
            }
            if (in.collect_words && reserve_doubling(in.words, 128)) {
                word w;
                w.text = std::move(text);
                w.key = std::move(key);
                w.x = fp.box.x0;
                w.y = fp.box.y0;
                w.w = fp.box.x1 - fp.box.x0;
                w.h = fp.box.y1 - fp.box.y0;
                w.font_size = fp.box.size;
                in.words.push_back(std::move(w));
            }
        } catch (const std::bad_alloc&) {
            // The word is dropped; the pass goes on.
        }
    }
    fp.text.clear();
    fp.key.clear();
    fp.key_differs = false;
    fp.open = false;
    fp.last_accent = false;
    fp.accent_overlap = 0;
}

void full_adjust(interp& in, double thousandths) {
    const text_state& ts = in.full->ts;
    in.tx -= thousandths / 1000.0 * ts.size * ts.scale;
}

void full_show(interp& in, std::string_view bytes) {
    full_pass& fp = *in.full;
    const text_state& ts = fp.ts;
    const font_info* f = ts.font && ts.font->info ? ts.font->info.get() : nullptr;
    // Copies: the loop writes the word state, which the compiler cannot
    // tell apart from the matrix and the text state.
    const matrix m = in.tm;
    const double size = ts.size, scale = ts.scale, rise = ts.rise, char_spacing = ts.char_spacing,
                 word_spacing = ts.word_spacing;
    const double rise_x = m.c * rise + m.e, rise_y = m.d * rise + m.f;
    double tx = in.tx;
    full_pass::word_box wb = fp.box;  // written back before a word ends and at the end
    // Unit vectors of the baseline and of the glyphs' up direction, and the
    // font size as it lands on the page.
    const double hlen = std::hypot(m.a, m.b), vlen = std::hypot(m.c, m.d);
    const double ux = hlen > 0 ? m.a / hlen : 1, uy = hlen > 0 ? m.b / hlen : 0;
    const double em = std::fabs(ts.size) * (vlen > 0 ? vlen : 1);
    const double em_h = std::fabs(ts.size) * (hlen > 0 ? hlen : 1);
    const double nx = -uy, ny = ux;
    // The word's box takes in the glyph from (sx, sy) to (ex, ey), from its
    // descent to its ascent.
    const bool upright = nx == 0 && ny == 1;
    auto grow_box = [&](double sx, double sy, double ex, double ey) {
        if (upright) {
            // The common case: the baseline runs along x.
            wb.x0 = std::min(wb.x0, std::min(sx, ex));
            wb.x1 = std::max(wb.x1, std::max(sx, ex));
            wb.y0 = std::min(wb.y0, sy - descent * em);
            wb.y1 = std::max(wb.y1, sy + ascent * em);
            return;
        }
        for (int end = 0; end < 2; ++end) {
            const double bx = end ? ex : sx, by = end ? ey : sy;
            for (const double up : {-descent * em, ascent * em}) {
                wb.x0 = std::min(wb.x0, bx + nx * up);
                wb.x1 = std::max(wb.x1, bx + nx * up);
                wb.y0 = std::min(wb.y0, by + ny * up);
                wb.y1 = std::max(wb.y1, by + ny * up);
            }
        }
    };
    // The glyph's text and what else is known of it: for a simple font
    // read once with the font, for a Type0 font found code by code.
    // Whether the next plain letter may take the run path, and when the
    // spacing lets letters of one string join at all.
    const bool spacing_joins = size > 0 && scale > 0 && char_spacing * scale * hlen <= word_gap * em_h &&
                               char_spacing * scale * hlen >= 0;
    constexpr std::uint8_t run_mask = glyph_meta::mapped | glyph_meta::space | glyph_meta::accent | glyph_meta::ligature;
    bool run = false;
    std::u32string scratch;
    glyph_meta found;
    // The drawing's record of each glyph: the font by its name, the text
    // rendering matrix moved to each glyph's origin.
    painter* const paint = in.paint.get();
    std::uint64_t font_digest = 0;
    matrix trm{size * scale * m.a, size * scale * m.b, size * m.c, size * m.d, 0, 0};
    if (paint) {
        font_digest = painter::font_digest(f ? std::string_view(f->name) : std::string_view());
        paint->gs.ctm = in.ctm;
    }
    auto paint_glyph = [&](std::uint64_t digest, double sx, double sy) {
        trm.e = sx;
        trm.f = sy;
        paint->glyph_digests(digest, font_digest, trm);
    };
    const std::u32string replacement = U"\uFFFD";
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::uint32_t code = static_cast<unsigned char>(bytes[pos]);
        int len = 1;
        const std::u32string* text = &scratch;
        const glyph_meta* gp = &found;
        if (f && f->k != font_info::kind::type0) {
            text = &f->text[code];
            gp = &f->meta[code];
        } else if (f) {
            len = font_next_code(*f, bytes, pos, code);
            if (len < 1) len = 1;
            scratch.clear();
            const bool mapped = font_code_text(*f, code, len, scratch);
            found = glyph_meta_of(scratch, mapped, font_code_width(*f, code, len), code, len);
        } else {
            // No font selected: one byte a glyph, read as Latin-1.
            scratch.assign(1, static_cast<char32_t>(code));
            found = glyph_meta_of(scratch, true, 0.5);
        }
        const glyph_meta& g = *gp;
        // A run: a plain letter right after a glyph of the same string that
        // joined the open word.  Its start lies on that glyph's baseline,
        // the character spacing past its end, so it continues the word
        // whenever that spacing does; the general path below would do the
        // same, with more tests.
        if (run && (g.flags & run_mask) == glyph_meta::mapped && g.single != 0 && !(len == 1 && code == 32)) {
            pos += static_cast<std::size_t>(len);
            const double extent = g.width * size * scale;
            const double sx = m.a * tx + rise_x, sy = m.b * tx + rise_y;
            const double ex = sx + m.a * extent, ey = sy + m.b * extent;
            tx += (g.width * size + char_spacing) * scale;
            fp.hash = (fp.hash ^ g.digest) * fnv_prime;
            if (paint) paint_glyph(g.digest, sx, sy);
            grow_box(sx, sy, ex, ey);
            fp.text.push_back(g.single);
            if (fp.key_differs) fp.key.push_back(g.single);
            wb.last_sx = sx;
            wb.last_sy = sy;
            wb.last_ex = ex;
            wb.last_ey = ey;
            fp.accent_overlap = 0;
            fp.last_single = true;
            run = g.width >= 0;
            continue;
        }
        run = false;
        pos += static_cast<std::size_t>(len);
        const double w0 = g.width;
        const bool mapped = (g.flags & glyph_meta::mapped) != 0;
        const bool single_space = len == 1 && code == 32;
        const double extent = w0 * size * scale;
        const double advance = (w0 * size + char_spacing + (single_space ? word_spacing : 0)) * scale;
        const double sx = m.a * tx + rise_x, sy = m.b * tx + rise_y;
        const double ex = sx + m.a * extent, ey = sy + m.b * extent;
        tx += advance;
        fp.hash = (fp.hash ^ g.digest) * fnv_prime;
        if (paint) paint_glyph(g.digest, sx, sy);

        if (g.flags & glyph_meta::space) {
            fp.box = wb;
            full_flush_word(in);
            if (g.flags & glyph_meta::line_end) {
                buf_bytes(in.page_text, "\n", 1);
                if (fp.unmapped) fp.page_key += '\n';
            }
            continue;
        }
        if (!mapped) {
            if (!fp.unmapped) fp.page_key.assign(in.page_text.view());
            fp.unmapped = true;
            if (!fp.key_differs) fp.key = fp.text;
            fp.key_differs = true;
            text = &replacement;
        }
        const char32_t single = mapped ? g.single : 0;
        const bool accent = (g.flags & glyph_meta::accent) != 0;
        const std::u32string& t = *text;

        if (fp.open) {
            const double dx = sx - wb.last_ex, dy = sy - wb.last_ey;
            const double along = dx * ux + dy * uy;     // past the end of the previous glyph
            const double across = dx * nx + dy * ny;    // off its baseline
            const double from_start = (sx - wb.last_sx) * ux + (sy - wb.last_sy) * uy;
            const bool same_line = std::fabs(across) <= line_offset * em;
            // How far this glyph overlaps the previous one along the
            // baseline; only accents ask.
            double overlap = 0;
            if ((accent || fp.last_accent) && same_line) {
                const double p0 = (wb.last_sx - sx) * ux + (wb.last_sy - sy) * uy;
                const double p1 = (wb.last_ex - sx) * ux + (wb.last_ey - sy) * uy;
                const double lo = std::max(0.0, std::min(p0, p1)), hi = std::min(extent * hlen, std::max(p0, p1));
                const bool touching = extent == 0 && std::min(p0, p1) <= 0 && std::max(p0, p1) >= 0;
                overlap = hi > lo ? hi - lo : touching ? 1e-9 : 0;
            }
            // An accent after a letter it overlaps waits for the next glyph:
            // centred over the letter that follows, it may reach back over
            // the one before (pdfTeX's accent over a dotless i overlaps the
            // a of "naïve").  It joins the glyph it overlaps more.
            std::u32string joined;
            if (overlap > 0 && fp.last_accent && single != 0 && !accent && overlap >= fp.accent_overlap)
                joined = join_accent(single, fp.text.back());  // the letter under the accent
            if (!joined.empty()) {
                for (std::u32string* s : {&fp.text, &fp.key}) {
                    if (s->empty() || (s == &fp.key && !fp.key_differs)) continue;
                    s->pop_back();
                    *s += joined;
                }
                fp.last_accent = false;
                fp.last_single = true;
                // The pair spans both glyphs.
                wb.last_sx = std::min(wb.last_sx, sx);
                wb.last_ex = std::max(wb.last_ex, ex);
                wb.last_ey = ey;
                grow_box(sx, sy, ex, ey);
                continue;
            }
            const bool accent_joins = (accent || fp.last_accent) && overlap > 0;
            if (fp.last_accent) settle_accent(fp);
            if (!accent_joins &&
                (!same_line || along > word_gap * em_h || from_start < -back_step * em_h)) {
                fp.box = wb;
                full_flush_word(in);
            }
            if (accent && fp.last_single && overlap > 0) fp.accent_overlap = overlap;
        }
        if (!fp.open) {
            fp.open = true;
            wb.x0 = wb.x1 = sx;
            wb.y0 = wb.y1 = sy;
            wb.size = em;
        }
        grow_box(sx, sy, ex, ey);
        if (g.flags & glyph_meta::ligature) {
            append_letters(fp.text, t);
            if (fp.key_differs) append_letters(fp.key, t);
        } else {
            if (single != 0)
                fp.text.push_back(single);
            else
                fp.text += t;
            if (!mapped)
                fp.key += unmapped_key(f, code, len);
            else if (fp.key_differs)
                fp.key += t;
        }
        wb.last_sx = sx;
        wb.last_sy = sy;
        wb.last_ex = ex;
        wb.last_ey = ey;
        fp.last_accent = accent;
        if (!accent) fp.accent_overlap = 0;
        fp.last_single = single != 0;
        run = spacing_joins && !accent && w0 >= 0 && !single_space;
    }
    in.tx = tx;
    fp.box = wb;
}

void full_finish(interp& in, page_analysis& out) {
    full_flush_word(in);
    full_pass& fp = *in.full;
    out.content_hash = in.paint ? in.paint->digest() : fp.hash;
    if (fp.unmapped) {
        try {
            out.compare_text = std::move(fp.page_key);
            out.has_compare_text = true;
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace tessary
