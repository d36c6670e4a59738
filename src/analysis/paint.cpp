// The painted records of a page and their digest.
#include "analysis/paint.h"

#include "analysis/font_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace tessary {

namespace {

constexpr std::size_t max_saved_states = 64;

// A number rounded to its step, bounded so that the rounding is defined
// for any input (an infinite or absurd value counts as the bound).
std::int64_t rounded(double v, double per_unit) {
    if (!std::isfinite(v)) return v > 0 ? INT64_C(1) << 52 : v < 0 ? -(INT64_C(1) << 52) : 0;
    const double x = v * per_unit;
    constexpr double bound = 4.0e15;
    if (x >= bound) return static_cast<std::int64_t>(bound);
    if (x <= -bound) return -static_cast<std::int64_t>(bound);
    // Half away from zero, as llround, without the library call.
    return static_cast<std::int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}


void feed_int(std::uint64_t& h, std::int64_t v) {
    unsigned char bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * k));
    fnv1a_feed(h, bytes, 8);
}

// The records' digest takes a word at a time: a glyph's record is a few
// dozen words, and a page holds thousands of glyphs.
void mix(std::uint64_t& h, std::uint64_t v) {
    h ^= v;
    h *= 0x9e3779b97f4a7c15ULL;
    h ^= h >> 29;
}

// The scale the transformation gives lengths.
double length_scale(const matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

void apply(const matrix& m, double x, double y, double& ox, double& oy) {
    ox = m.a * x + m.c * y + m.e;
    oy = m.b * x + m.d * y + m.f;
}

// The box of the unit square under m.
std::array<double, 4> square_box(const matrix& m) {
    std::array<double, 4> b{0, 0, 0, 0};
    const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        double x, y;
        apply(m, xs[k], ys[k], x, y);
        if (k == 0 || x < b[0]) b[0] = x;
        if (k == 0 || y < b[1]) b[1] = y;
        if (k == 0 || x > b[2]) b[2] = x;
        if (k == 0 || y > b[3]) b[3] = y;
    }
    return b;
}

// The box of page-space points x y x y …; all zero for none.
std::array<double, 4> points_box(const std::vector<double>& points) {
    std::array<double, 4> b{0, 0, 0, 0};
    for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
        const double x = points[k], y = points[k + 1];
        if (k == 0 || x < b[0]) b[0] = x;
        if (k == 0 || y < b[1]) b[1] = y;
        if (k == 0 || x > b[2]) b[2] = x;
        if (k == 0 || y > b[3]) b[3] = y;
    }
    return b;
}

// Appends the eight bytes of v (a digest in the exact part).
void append_word(std::string& s, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) s += static_cast<char>(v >> (8 * k));
}

}  // namespace


void painter::save() {
    if (saved_.size() >= max_saved_states) {
        ++lost_saves_;
        return;
    }
    try {
        saved_.push_back(gs);
    } catch (const std::bad_alloc&) {
        ++lost_saves_;
    }
}

void painter::restore() {
    if (lost_saves_ > 0) {
        --lost_saves_;
        return;
    }
    if (saved_.size() <= floor_) return;
    gs = std::move(saved_.back());
    saved_.pop_back();
}

std::size_t painter::enter_group() {
    const std::size_t outer = floor_;
    const std::int32_t lost = lost_saves_;
    lost_saves_ = 0;
    save();
    // A save that could not be kept leaves the group without its own
    // state: the floor stays where it is and leave_group restores nothing.
    if (lost_saves_ > 0) {
        lost_saves_ = lost;
        return outer | (std::size_t{1} << 63);
    }
    lost_saves_ = lost;
    floor_ = saved_.size();
    return outer;
}

void painter::leave_group(std::size_t outer_floor) {
    if (outer_floor & (std::size_t{1} << 63)) return;
    while (saved_.size() > floor_) saved_.pop_back();
    floor_ = outer_floor;
    if (saved_.size() > floor_) {
        gs = std::move(saved_.back());
        saved_.pop_back();
    }
}

void painter::add_point(double x, double y) {
    double px, py;
    apply(gs.ctm, x, y, px, py);
    points_.push_back(px);
    points_.push_back(py);
}

// A segment of kind op through the points; when memory runs out the path
// keeps what it had.
void painter::segment(char op, std::initializer_list<double> xy) {
    const std::size_t ops = ops_.size(), points = points_.size();
    try {
        ops_ += op;
        const double* v = xy.begin();
        for (std::size_t k = 0; k + 1 < xy.size(); k += 2) add_point(v[k], v[k + 1]);
    } catch (const std::bad_alloc&) {
        ops_.resize(ops);
        points_.resize(points);
    }
}

void painter::move_to(double x, double y) {
    segment('m', {x, y});
    cx_ = sx_ = x;
    cy_ = sy_ = y;
}

void painter::line_to(double x, double y) {
    segment('l', {x, y});
    cx_ = x;
    cy_ = y;
}

void painter::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    segment('c', {x1, y1, x2, y2, x3, y3});
    cx_ = x3;
    cy_ = y3;
}

void painter::curve_v(double x2, double y2, double x3, double y3) { curve_to(cx_, cy_, x2, y2, x3, y3); }

void painter::curve_y(double x1, double y1, double x3, double y3) { curve_to(x1, y1, x3, y3, x3, y3); }

void painter::close_path() {
    segment('h', {});
    cx_ = sx_;
    cy_ = sy_;
}

void painter::rect(double x, double y, double w, double h) {
    move_to(x, y);
    line_to(x + w, y);
    line_to(x + w, y + h);
    line_to(x, y + h);
    close_path();
}

void painter::put_colour(paint_record& r, const paint_colour& c, double alpha) const {
    r.exact += '/';
    append_word(r.exact, c.space);
    r.exact += ':';
    r.exact += std::to_string(c.c.size());
    r.tones.insert(r.tones.end(), c.c.begin(), c.c.end());
    r.tones.push_back(alpha);
}

void painter::put_blend(paint_record& r) const {
    if (gs.blend) {
        r.exact += " bm";
        append_word(r.exact, gs.blend);
    }
    if (gs.soft_mask) {
        r.exact += " sm";
        append_word(r.exact, gs.soft_mask);
    }
}

std::array<double, 4> painter::within_clip(const std::array<double, 4>& b) const {
    if (!gs.clipped) return b;
    return {std::max(b[0], gs.clip[0]), std::max(b[1], gs.clip[1]), std::min(b[2], gs.clip[2]),
            std::min(b[3], gs.clip[3])};
}

void painter::emit(paint_record& r) {
    hash_ = record_digest(hash_, r);
    if (with_drawn_) drawn_hash_ = record_digest(drawn_hash_, r);
    if (keep_) records_.push_back(r);
}

// h carried on over record r.
std::uint64_t painter::record_digest(std::uint64_t h, const paint_record& r) {
    mix(h, static_cast<std::uint64_t>(r.kind) | static_cast<std::uint64_t>(r.exact.size()) << 8 |
               static_cast<std::uint64_t>(r.coords.size()) << 32 | static_cast<std::uint64_t>(r.tones.size()) << 48);
    const std::size_t n = r.exact.size();
    for (std::size_t k = 0; k < n; k += 8) {
        std::uint64_t w = 0;
        for (std::size_t b = k; b < k + 8 && b < n; ++b)
            w |= static_cast<std::uint64_t>(static_cast<unsigned char>(r.exact[b])) << (8 * (b - k));
        mix(h, w);
    }
    for (double v : r.coords) mix(h, static_cast<std::uint64_t>(rounded(v, 100)));
    for (double v : r.tones) mix(h, static_cast<std::uint64_t>(rounded(v, 1000)));
    return h;
}

// The record to fill: one kept for every call, so that a page of glyphs
// allocates nothing once it has warmed up.
paint_record& painter::fresh(paint_kind kind) {
    paint_record& r = scratch_;
    r.kind = kind;
    r.exact.clear();
    r.coords.clear();
    r.tones.clear();
    r.box = {0, 0, 0, 0};
    return r;
}

void painter::paint_path(fill_rule fill, bool stroke, fill_rule clip) {
    try {
        if (fill != fill_rule::none || stroke || clip != fill_rule::none) {
            paint_record& r = fresh(paint_kind::path);
            r.exact = ops_;
            r.exact += fill == fill_rule::nonzero ? " f" : fill == fill_rule::even_odd ? " f*" : "";
            r.exact += stroke ? " S" : "";
            r.exact += clip == fill_rule::nonzero ? " W" : clip == fill_rule::even_odd ? " W*" : "";
            r.coords.assign(points_.begin(), points_.end());
            if (fill != fill_rule::none) put_colour(r, gs.fill, gs.fill_alpha);
            if (stroke) {
                put_colour(r, gs.stroke, gs.stroke_alpha);
                const double scale = length_scale(gs.ctm);
                r.exact += " j";
                r.exact += std::to_string(gs.line_join);
                r.exact += " J";
                r.exact += std::to_string(gs.line_cap);
                r.coords.push_back(gs.line_width * scale);
                if (gs.line_join == 0) r.coords.push_back(gs.miter_limit);
                for (double d : gs.dash) r.coords.push_back(d * scale);
                if (!gs.dash.empty()) r.coords.push_back(gs.dash_phase * scale);
                r.exact += " d";
                r.exact += std::to_string(gs.dash.size());
            }
            if (fill != fill_rule::none || stroke) put_blend(r);
            if (keep_) {
                const std::array<double, 4> p = points_box(points_);
                const double half = stroke ? gs.line_width * length_scale(gs.ctm) / 2 : 0;
                r.box = within_clip({p[0] - half, p[1] - half, p[2] + half, p[3] + half});
                // The clip this path sets applies from the next operator on.
                if (clip != fill_rule::none) {
                    gs.clip = within_clip(p);
                    gs.clipped = true;
                }
            }
            emit(r);
        }
    } catch (const std::bad_alloc&) {
        // The record is lost; the path is ended all the same.
    }
    ops_.clear();
    points_.clear();
}

std::uint64_t painter::font_digest(std::string_view font_name) {
    std::uint64_t h = fnv_basis;
    const std::string_view name = font_name_without_tag(font_name);
    fnv1a_feed(h, name.data(), name.size());
    return h;
}

void painter::glyph(std::string_view text, double advance, std::string_view font_name, const matrix& trm,
                    int render_mode) {
    std::uint64_t g = fnv_basis;
    fnv1a_feed(g, text.data(), text.size());
    feed_int(g, rounded(advance, 1000));
    const int mode = gs.render_mode;
    gs.render_mode = render_mode;
    glyph_digests(g, font_digest(font_name), trm);
    gs.render_mode = mode;
}

// Glyphs are the most numerous records: their digest is taken straight
// from the numbers, word by word, and the record itself is built only
// when records are kept.  Both hold the same parts.
void painter::glyph_digests(std::uint64_t glyph, std::uint64_t font, const matrix& trm) {
    const int mode = gs.render_mode & 3;
    const bool fills = mode == 0 || mode == 2, strokes = mode == 1 || mode == 2;
    std::uint64_t h = hash_;
    mix(h, static_cast<std::uint64_t>(paint_kind::glyph) | static_cast<std::uint64_t>(gs.render_mode) << 8);
    mix(h, glyph);
    mix(h, font);
    for (double v : {trm.e, trm.f, trm.a, trm.b, trm.c, trm.d}) mix(h, static_cast<std::uint64_t>(rounded(v, 100)));
    auto colour = [&](const paint_colour& c, double alpha) {
        mix(h, c.space ^ static_cast<std::uint64_t>(c.c.size()) << 56);
        for (double v : c.c) mix(h, static_cast<std::uint64_t>(rounded(v, 1000)));
        mix(h, static_cast<std::uint64_t>(rounded(alpha, 1000)));
    };
    if (fills) colour(gs.fill, gs.fill_alpha);
    if (strokes) {
        colour(gs.stroke, gs.stroke_alpha);
        mix(h, static_cast<std::uint64_t>(rounded(gs.line_width * length_scale(gs.ctm), 100)));
    }
    if (mode != 3) {
        mix(h, gs.blend);
        mix(h, gs.soft_mask);
    }
    hash_ = h;
    if (!keep_) return;
    try {
        paint_record r;
        r.kind = paint_kind::glyph;
        append_word(r.exact, glyph);
        append_word(r.exact, font);
        r.exact += " Tr";
        r.exact += std::to_string(gs.render_mode);
        for (double v : {trm.e, trm.f, trm.a, trm.b, trm.c, trm.d}) r.coords.push_back(v);
        if (fills) put_colour(r, gs.fill, gs.fill_alpha);
        if (strokes) {
            put_colour(r, gs.stroke, gs.stroke_alpha);
            r.coords.push_back(gs.line_width * length_scale(gs.ctm));
        }
        if (mode != 3) put_blend(r);
        r.box = square_box(trm);
        records_.push_back(std::move(r));
    } catch (const std::bad_alloc&) {
    }
}

// A shading: what it is and where the transformation puts it.
void painter::placed(paint_kind kind, std::uint64_t fingerprint, bool with_fill_colour) {
    try {
        paint_record& r = fresh(kind);
        append_word(r.exact, fingerprint);
        const matrix& m = gs.ctm;
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) r.coords.push_back(v);
        if (with_fill_colour)
            put_colour(r, gs.fill, gs.fill_alpha);
        else
            r.tones.push_back(gs.fill_alpha);
        put_blend(r);
        if (keep_) {
            constexpr double unbounded = std::numeric_limits<double>::infinity();
            r.box = gs.clipped ? gs.clip : std::array<double, 4>{-unbounded, -unbounded, unbounded, unbounded};
        }
        emit(r);
    } catch (const std::bad_alloc&) {
    }
}

// An image is compared by its fingerprint and placement in the page's
// image list, which reports it as changed, added or removed; its record
// here holds what the list does not see (its opacity and blending), so
// that a changed picture is not a changed page as well.
void painter::image(std::uint64_t, bool) {
    try {
        paint_record& r = fresh(paint_kind::image);
        r.tones.push_back(gs.fill_alpha);
        put_blend(r);
        if (keep_) r.box = within_clip(square_box(gs.ctm));
        emit(r);
    } catch (const std::bad_alloc&) {
    }
}

void painter::shading(std::uint64_t fingerprint) { placed(paint_kind::shading, fingerprint, false); }

bool numbers_close(double x, double y, double per_unit) {
    return std::llabs(rounded(x, per_unit) - rounded(y, per_unit)) <= 1;
}

bool record_close(const paint_record& a, const paint_record& b) {
    auto within = [](const std::vector<double>& x, const std::vector<double>& y, double per_unit) {
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (!numbers_close(x[k], y[k], per_unit)) return false;
        return true;
    };
    return a.kind == b.kind && a.exact == b.exact && within(a.coords, b.coords, 100) && within(a.tones, b.tones, 1000);
}

bool records_close(const std::vector<paint_record>& a, const std::vector<paint_record>& b, bool glyphs) {
    if (glyphs) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!record_close(a[k], b[k])) return false;
        return true;
    }
    // The records but the glyphs, side by side.
    auto next = [](const std::vector<paint_record>& list, std::size_t k) {
        while (k < list.size() && list[k].kind == paint_kind::glyph) ++k;
        return k;
    };
    std::size_t i = next(a, 0), j = next(b, 0);
    for (; i < a.size() && j < b.size(); i = next(a, i + 1), j = next(b, j + 1))
        if (!record_close(a[i], b[j])) return false;
    return i == a.size() && j == b.size();
}

}  // namespace tessary
