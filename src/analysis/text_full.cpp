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
                w.style = fp.open_style;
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

namespace {

// One string shown: its glyphs read through the font, placed, joined into
// words and fed to the fingerprint.  The matrix and the text state are
// copies, and the word's box is worked on here and written back before a
// word ends and at the end: the loop writes the word state, which the
// compiler could not tell apart from the matrix and the text state.
class string_show {
public:
    string_show(interp& in, std::string_view bytes)
        : in_(in),
          fp_(*in.full),
          bytes_(bytes),
          f_(fp_.ts.font && fp_.ts.font->info ? fp_.ts.font->info.get() : nullptr),
          m_(in.tm),
          size_(fp_.ts.size),
          scale_(fp_.ts.scale),
          char_spacing_(fp_.ts.char_spacing),
          word_spacing_(fp_.ts.word_spacing),
          rise_x_(m_.c * fp_.ts.rise + m_.e),
          rise_y_(m_.d * fp_.ts.rise + m_.f),
          tx_(in.tx),
          wb_(fp_.box),
          paint_(in.paint.get()) {
        // Unit vectors of the baseline and of the glyphs' up direction, and
        // the font size as it lands on the page.
        const double hlen = std::hypot(m_.a, m_.b), vlen = std::hypot(m_.c, m_.d);
        hlen_ = hlen;
        ux_ = hlen > 0 ? m_.a / hlen : 1;
        uy_ = hlen > 0 ? m_.b / hlen : 0;
        em_ = std::fabs(size_) * (vlen > 0 ? vlen : 1);
        em_h_ = std::fabs(size_) * (hlen > 0 ? hlen : 1);
        nx_ = -uy_;
        ny_ = ux_;
        upright_ = nx_ == 0 && ny_ == 1;
        // When the spacing lets letters of one string join at all.
        spacing_joins_ = size_ > 0 && scale_ > 0 && char_spacing_ * scale_ * hlen <= word_gap * em_h_ &&
                         char_spacing_ * scale_ * hlen >= 0;
        // The drawing's record of each glyph: the font by its name, the text
        // rendering matrix moved to each glyph's origin.
        trm_ = matrix{size_ * scale_ * m_.a, size_ * scale_ * m_.b, size_ * m_.c, size_ * m_.d, 0, 0};
        if (paint_) {
            font_digest_ = painter::font_digest(f_ ? std::string_view(f_->name) : std::string_view());
            paint_->gs.ctm = in.ctm;
        }
    }

    void run() {
        std::size_t pos = 0;
        while (pos < bytes_.size()) {
            std::uint32_t code = 0;
            int len = 1;
            const std::u32string* text = nullptr;
            const glyph_meta& g = read_glyph(pos, code, len, text);
            pos += static_cast<std::size_t>(len);
            // A run: a plain letter right after a glyph of the same string
            // that joined the open word.  Its start lies on that glyph's
            // baseline, the character spacing past its end, so it continues
            // the word whenever that spacing does; the general path would do
            // the same, with more tests.
            if (run_ && (g.flags & run_mask) == glyph_meta::mapped && g.single != 0 && !(len == 1 && code == 32))
                run_letter(g);
            else
                show_glyph(g, code, len, *text);
        }
        in_.tx = tx_;
        fp_.box = wb_;
    }

private:
    static constexpr std::uint8_t run_mask =
        glyph_meta::mapped | glyph_meta::space | glyph_meta::accent | glyph_meta::ligature;

    interp& in_;
    full_pass& fp_;
    std::string_view bytes_;
    const font_info* f_;
    const matrix m_;
    const double size_, scale_, char_spacing_, word_spacing_;
    const double rise_x_, rise_y_;
    double tx_;
    full_pass::word_box wb_;
    painter* const paint_;
    double hlen_ = 0, ux_ = 1, uy_ = 0, em_ = 0, em_h_ = 0, nx_ = 0, ny_ = 1;
    bool upright_ = true, spacing_joins_ = false;
    // Whether the next plain letter may take the run path.
    bool run_ = false;
    std::u32string scratch_;
    glyph_meta found_;
    std::uint64_t font_digest_ = 0;
    matrix trm_;

    // The glyph at pos, its code and length and its text: for a simple
    // font read once with the font, for a Type0 font found code by code.
    const glyph_meta& read_glyph(std::size_t pos, std::uint32_t& code, int& len, const std::u32string*& text) {
        code = static_cast<unsigned char>(bytes_[pos]);
        len = 1;
        text = &scratch_;
        if (f_ && f_->k != font_info::kind::type0) {
            text = &f_->text[code];
            return f_->meta[code];
        }
        if (f_) {
            len = font_next_code(*f_, bytes_, pos, code);
            if (len < 1) len = 1;
            scratch_.clear();
            const bool mapped = font_code_text(*f_, code, len, scratch_);
            found_ = glyph_meta_of(scratch_, mapped, font_code_width(*f_, code, len), code, len);
        } else {
            // No font selected: one byte a glyph, read as Latin-1.
            scratch_.assign(1, static_cast<char32_t>(code));
            found_ = glyph_meta_of(scratch_, true, 0.5);
        }
        return found_;
    }

    // The word's box takes in the glyph from (sx, sy) to (ex, ey), from its
    // descent to its ascent.
    void grow_box(double sx, double sy, double ex, double ey) {
        if (upright_) {
            // The common case: the baseline runs along x.
            wb_.x0 = std::min(wb_.x0, std::min(sx, ex));
            wb_.x1 = std::max(wb_.x1, std::max(sx, ex));
            wb_.y0 = std::min(wb_.y0, sy - descent * em_);
            wb_.y1 = std::max(wb_.y1, sy + ascent * em_);
            return;
        }
        for (int end = 0; end < 2; ++end) {
            const double bx = end ? ex : sx, by = end ? ey : sy;
            for (const double up : {-descent * em_, ascent * em_}) {
                wb_.x0 = std::min(wb_.x0, bx + nx_ * up);
                wb_.x1 = std::max(wb_.x1, bx + nx_ * up);
                wb_.y0 = std::min(wb_.y0, by + ny_ * up);
                wb_.y1 = std::max(wb_.y1, by + ny_ * up);
            }
        }
    }

    // The glyph's digest into the fingerprint, and its record into the
    // drawing's.
    void record(std::uint64_t digest, double sx, double sy) {
        fp_.hash = (fp_.hash ^ digest) * fnv_prime;
        if (!paint_) return;
        trm_.e = sx;
        trm_.f = sy;
        paint_->glyph_digests(digest, font_digest_, trm_);
    }

    void set_last(double sx, double sy, double ex, double ey) {
        wb_.last_sx = sx;
        wb_.last_sy = sy;
        wb_.last_ex = ex;
        wb_.last_ey = ey;
    }

    // The run path: a plain letter that continues the open word.
    void run_letter(const glyph_meta& g) {
        const double extent = g.width * size_ * scale_;
        const double sx = m_.a * tx_ + rise_x_, sy = m_.b * tx_ + rise_y_;
        const double ex = sx + m_.a * extent, ey = sy + m_.b * extent;
        tx_ += (g.width * size_ + char_spacing_) * scale_;
        record(g.digest, sx, sy);
        grow_box(sx, sy, ex, ey);
        fp_.text.push_back(g.single);
        if (fp_.key_differs) fp_.key.push_back(g.single);
        set_last(sx, sy, ex, ey);
        fp_.accent_overlap = 0;
        fp_.last_single = true;
        run_ = g.width >= 0;
    }

    // The general path: a space ends the word; an unmapped glyph shows as
    // U+FFFD; a glyph apart from the last one starts a new word, and an
    // accent joins the letter it overlaps.
    void show_glyph(const glyph_meta& g, std::uint32_t code, int len, const std::u32string& glyph_text) {
        run_ = false;
        const double w0 = g.width;
        const bool mapped = (g.flags & glyph_meta::mapped) != 0;
        const bool single_space = len == 1 && code == 32;
        const double extent = w0 * size_ * scale_;
        const double advance = (w0 * size_ + char_spacing_ + (single_space ? word_spacing_ : 0)) * scale_;
        const double sx = m_.a * tx_ + rise_x_, sy = m_.b * tx_ + rise_y_;
        const double ex = sx + m_.a * extent, ey = sy + m_.b * extent;
        tx_ += advance;
        record(g.digest, sx, sy);

        if (g.flags & glyph_meta::space) {
            end_word();
            if (g.flags & glyph_meta::line_end) {
                buf_bytes(in_.page_text, "\n", 1);
                if (fp_.unmapped) fp_.page_key += '\n';
            }
            return;
        }
        static const std::u32string replacement = U"\uFFFD";
        const std::u32string* text = &glyph_text;
        if (!mapped) {
            if (!fp_.unmapped) fp_.page_key.assign(in_.page_text.view());
            fp_.unmapped = true;
            if (!fp_.key_differs) fp_.key = fp_.text;
            fp_.key_differs = true;
            text = &replacement;
        }
        const char32_t single = mapped ? g.single : 0;
        const bool accent = (g.flags & glyph_meta::accent) != 0;

        if (fp_.open && join_or_break(sx, sy, ex, ey, extent, single, accent)) return;
        if (!fp_.open) {
            fp_.open = true;
            wb_.x0 = wb_.x1 = sx;
            wb_.y0 = wb_.y1 = sy;
            wb_.size = em_;
            if (fp_.styles) fp_.open_style = style_now();
        }
        grow_box(sx, sy, ex, ey);
        append(g, *text, single, mapped, code, len);
        set_last(sx, sy, ex, ey);
        fp_.last_accent = accent;
        if (!accent) fp_.accent_overlap = 0;
        fp_.last_single = single != 0;
        run_ = spacing_joins_ && !accent && w0 >= 0 && !single_space;
    }

    // The style the glyphs are shown in now, as an entry of the page's
    // list: one of the last few when it matches, else a new one (-1
    // without memory for it).
    std::int32_t style_now() {
        const int render = paint_ ? paint_->gs.render_mode : 0;
        std::int32_t colour = word_style::unknown;
        if (paint_) {
            const bool stroked = render == 1 || render == 5;
            const paint_state& gs = paint_->gs;
            colour = colour_code(stroked ? gs.stroke : gs.fill, stroked ? gs.stroke_space.get() : gs.fill_space.get());
        }
        std::vector<word_style>& list = fp_.style_list;
        constexpr std::size_t looked_back = 4;
        for (std::size_t k = list.size(); k > 0 && k + looked_back > list.size(); --k) {
            const word_style& s = list[k - 1];
            if (fp_.style_fonts[k - 1] == f_ && s.size == em_ && s.colour == colour && s.render == render)
                return static_cast<std::int32_t>(k - 1);
        }
        try {
            fp_.style_fonts.reserve(list.size() + 1);
            list.push_back(word_style{f_ ? f_->name : std::string(), em_, colour, render});
            fp_.style_fonts.push_back(f_);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return static_cast<std::int32_t>(list.size() - 1);
    }

    // A colour as 0xRRGGBB by the device spaces' conversions (gray as
    // three equal components, CMYK as 1 - min(1, C + K) and so on); a
    // pattern, or a colour in a space that is none of those, by its code.
    static std::int32_t colour_code(const paint_colour& c, const colour_space* space) {
        if (space && space->k == colour_space::kind::pattern) return word_style::pattern;
        auto at = [&](std::size_t k) { return k < c.c.size() && std::isfinite(c.c[k]) ? std::clamp(c.c[k], 0.0, 1.0) : 0.0; };
        double rgb[3];
        if (c.space == paint_colour::gray && c.c.size() == 1) {
            rgb[0] = rgb[1] = rgb[2] = at(0);
        } else if (c.space == paint_colour::rgb && c.c.size() == 3) {
            for (std::size_t k = 0; k < 3; ++k) rgb[k] = at(k);
        } else if (c.space == paint_colour::cmyk && c.c.size() == 4) {
            for (std::size_t k = 0; k < 3; ++k) rgb[k] = 1.0 - std::min(1.0, at(k) + at(3));
        } else {
            return word_style::other_space;
        }
        std::int32_t code = 0;
        for (const double v : rgb) code = code << 8 | static_cast<std::int32_t>(std::lround(v * 255));
        return code;
    }

    void end_word() {
        fp_.box = wb_;
        full_flush_word(in_);
    }

    // With a word open, the glyph from (sx, sy) to (ex, ey): true when it
    // joined the accent before it (and is done); otherwise the word ends
    // when the glyph stands apart from the last one.
    bool join_or_break(double sx, double sy, double ex, double ey, double extent, char32_t single, bool accent) {
        const double dx = sx - wb_.last_ex, dy = sy - wb_.last_ey;
        const double along = dx * ux_ + dy * uy_;     // past the end of the previous glyph
        const double across = dx * nx_ + dy * ny_;    // off its baseline
        const double from_start = (sx - wb_.last_sx) * ux_ + (sy - wb_.last_sy) * uy_;
        const bool same_line = std::fabs(across) <= line_offset * em_;
        // How far this glyph overlaps the previous one along the baseline;
        // only accents ask.
        double overlap = 0;
        if ((accent || fp_.last_accent) && same_line) {
            const double p0 = (wb_.last_sx - sx) * ux_ + (wb_.last_sy - sy) * uy_;
            const double p1 = (wb_.last_ex - sx) * ux_ + (wb_.last_ey - sy) * uy_;
            const double lo = std::max(0.0, std::min(p0, p1)), hi = std::min(extent * hlen_, std::max(p0, p1));
            const bool touching = extent == 0 && std::min(p0, p1) <= 0 && std::max(p0, p1) >= 0;
            overlap = hi > lo ? hi - lo : touching ? 1e-9 : 0;
        }
        // An accent after a letter it overlaps waits for the next glyph:
        // centred over the letter that follows, it may reach back over the
        // one before (pdfTeX's accent over a dotless i overlaps the a of
        // "naïve").  It joins the glyph it overlaps more.
        std::u32string joined;
        if (overlap > 0 && fp_.last_accent && single != 0 && !accent && overlap >= fp_.accent_overlap)
            joined = join_accent(single, fp_.text.back());  // the letter under the accent
        if (!joined.empty()) {
            for (std::u32string* s : {&fp_.text, &fp_.key}) {
                if (s->empty() || (s == &fp_.key && !fp_.key_differs)) continue;
                s->pop_back();
                *s += joined;
            }
            fp_.last_accent = false;
            fp_.last_single = true;
            // The pair spans both glyphs.
            wb_.last_sx = std::min(wb_.last_sx, sx);
            wb_.last_ex = std::max(wb_.last_ex, ex);
            wb_.last_ey = ey;
            grow_box(sx, sy, ex, ey);
            return true;
        }
        const bool accent_joins = (accent || fp_.last_accent) && overlap > 0;
        if (fp_.last_accent) settle_accent(fp_);
        if (!accent_joins && (!same_line || along > word_gap * em_h_ || from_start < -back_step * em_h_)) end_word();
        if (accent && fp_.last_single && overlap > 0) fp_.accent_overlap = overlap;
        return false;
    }

    // The glyph's text onto the word's, ligatures as their letters; an
    // unmapped glyph's key onto the compared text.
    void append(const glyph_meta& g, const std::u32string& t, char32_t single, bool mapped, std::uint32_t code,
                int len) {
        if (g.flags & glyph_meta::ligature) {
            append_letters(fp_.text, t);
            if (fp_.key_differs) append_letters(fp_.key, t);
            return;
        }
        if (single != 0)
            fp_.text.push_back(single);
        else
            fp_.text += t;
        if (!mapped)
            fp_.key += unmapped_key(f_, code, len);
        else if (fp_.key_differs)
            fp_.key += t;
    }
};

}  // namespace

void full_show(interp& in, std::string_view bytes) { string_show(in, bytes).run(); }

void full_finish(interp& in, page_analysis& out) {
    full_flush_word(in);
    full_pass& fp = *in.full;
    out.content_hash = in.paint ? in.paint->digest() : fp.hash;
    if (fp.styles) {
        out.flow_read = true;
        out.drawing_hash = in.paint ? in.paint->digest_without_glyphs() : fp.hash;
        out.styles = std::move(fp.style_list);
    }
    if (fp.unmapped) {
        try {
            out.compare_text = std::move(fp.page_key);
            out.has_compare_text = true;
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace tessary
