// What a page paints, as records in page space: the fingerprint of the
// drawing rather than of the content stream's spelling.
//
// The interpreter feeds the painter the graphics state as the content sets
// it (the transformation, colours already reduced to what they show, line
// style, opacity) and one call per thing painted: a path filled, stroked or
// used as a clip, a glyph, an image, a shading.  Each becomes one record:
// an exact part (what kind of thing, the path's segment kinds, the fill
// rule, the font's name, the text, colour spaces) and numbers in page
// space.  The fingerprint digests the records with coordinates rounded to
// 1/100 point and colour components to 1/1000, so a content rewritten
// through 32-bit floats, with its matrices folded differently, its
// resources renamed or its streams split, gives the same fingerprint; and
// when two fingerprints differ, the records kept unrounded can be compared
// within those steps, so that a value lying on a rounding boundary does not
// decide the verdict.
//
// Format notes:
//   - `re` is the closed path of its four corners, `v` and `y` are curves
//     whose first or second control point is the current or the end point:
//     each is recorded as the segments it stands for.
//   - Line widths and dash lengths scale with the transformation (by the
//     square root of its determinant's magnitude, exact for the uniform
//     scales producers use).
//   - A glyph of an invisible render mode (3, 7) is still a record: it is
//     text a reader can select; it carries no colour.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"

namespace tessary {

// A colour as painted: its space reduced to what it shows (1 gray, 3 RGB,
// 4 CMYK components under the spaces below; any other space by a digest of
// what defines it) and its components.
struct paint_colour {
    static constexpr std::uint64_t gray = 1, rgb = 2, cmyk = 3;
    std::uint64_t space = gray;
    std::vector<double> c = {0.0};
};

enum class fill_rule : std::uint8_t { none, nonzero, even_odd };

// A colour space reduced to what its colours show (see paint_resources.h).
struct colour_space {
    enum class kind : std::uint8_t { gray, rgb, cmyk, indexed, pattern, other };
    kind k = kind::gray;
    int components = 1;                         // operands a colour in it takes
    std::uint64_t digest = paint_colour::gray;  // for other and pattern
    // /Indexed: the base space, the highest index and the table; /Pattern:
    // the space of an uncoloured pattern's colour, if any.
    std::shared_ptr<const colour_space> base;
    int hival = 0;
    std::string table;
};

// What q saves and Q restores.
struct paint_state {
    matrix ctm;
    paint_colour fill, stroke;
    double line_width = 1, miter_limit = 10;
    int line_cap = 0, line_join = 0;
    std::vector<double> dash;
    double dash_phase = 0;
    double fill_alpha = 1, stroke_alpha = 1;
    std::uint64_t blend = 0;  // 0: Normal; else a digest of the mode's name
    std::uint64_t soft_mask = 0;  // 0: none; else the mask's own fingerprint
    int render_mode = 0;          // Tr
    // The spaces sc and scn give colours in (null: DeviceGray).
    std::shared_ptr<const colour_space> fill_space, stroke_space;
    // The box of the clip in page space (x0 y0 x1 y1), kept only where
    // records are: the clipping paths' boxes intersected; unbounded until
    // the first W.
    bool clipped = false;
    std::array<double, 4> clip{0, 0, 0, 0};
};

enum class paint_kind : std::uint8_t { path = 1, glyph, image, shading };

// One record as kept for the close comparison: the exact part and the
// numbers as computed.  A number's step is 1/100 for coordinates and
// lengths, 1/1000 for colour components and opacities.
//
// Its box (x0 y0 x1 y1, page space) is where it paints, for saying where a
// drawing changed; it takes no part in the comparison.  A path's box holds
// its points (and half its line width around them when stroked), an
// image's the corners of its unit square, a glyph's the corners of its em
// square; a path's and an image's are cut to the clip's box.  A shading's
// is the clip's box (unbounded, as infinities, without a clip).
struct paint_record {
    paint_kind kind = paint_kind::path;
    std::string exact;
    std::vector<double> coords;
    std::vector<double> tones;
    std::array<double, 4> box{0, 0, 0, 0};
};

class painter {
public:
    // Records are kept (for records_close) only when asked for, and the
    // digest without glyphs is taken only with_drawn.
    explicit painter(bool keep_records = false, bool with_drawn = false)
        : keep_(keep_records), with_drawn_(with_drawn) {}

    paint_state gs;

    // q and Q; at most 64 states are saved, a deeper q is counted and its Q
    // restores nothing, an unmatched Q does nothing.
    void save();
    void restore();
    // A form: its state saved as by q, and a floor that the form's own Q
    // do not restore past; leave_group restores the state enter_group saved
    // whatever the form left open.
    [[nodiscard]] std::size_t enter_group();
    void leave_group(std::size_t outer_floor);

    // The path being built, in user space (transformed as each point is
    // added, as the format has it).
    void move_to(double x, double y);
    void line_to(double x, double y);
    void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
    void curve_v(double x2, double y2, double x3, double y3);  // v: the first control point is the current point
    void curve_y(double x1, double y1, double x3, double y3);  // y: the second is the end point
    void close_path();
    void rect(double x, double y, double w, double h);
    // A painting operator: fills, strokes and clips as asked (any of them),
    // then ends the path.  A path painted with none of the three (n alone)
    // leaves no record.
    void paint_path(fill_rule fill, bool stroke, fill_rule clip);

    // One glyph: its text (UTF-8) and advance as the fonts read them, the
    // font's name (its subset tag is dropped here), the text rendering
    // matrix (size, scaling, rise, text matrix and transformation
    // together) and the render mode.
    void glyph(std::string_view text, double advance, std::string_view font_name, const matrix& trm, int render_mode);
    // The same for the interpreter, which has digests at hand: `glyph` of
    // the text and advance, `font` from font_digest; the render mode is the
    // state's.
    void glyph_digests(std::uint64_t glyph, std::uint64_t font, const matrix& trm);
    // A digest of a font's name, its subset tag dropped.
    [[nodiscard]] static std::uint64_t font_digest(std::string_view font_name);
    // An image drawn into the unit square of the transformation.  Its
    // fingerprint and placement are the image list's to compare (a change
    // there is an image_changed): the record keeps the opacity and blending
    // it is drawn with.
    void image(std::uint64_t fingerprint, bool stencil);
    // sh: a shading over the current clip.
    void shading(std::uint64_t fingerprint);

    // The digest of every record so far (rounded).
    [[nodiscard]] std::uint64_t digest() const { return hash_; }
    // The same of every record but the glyphs (with_drawn): the drawing
    // without its text, for a comparison that looks at the text and its
    // style apart.
    [[nodiscard]] std::uint64_t digest_without_glyphs() const { return drawn_hash_; }
    [[nodiscard]] const std::vector<paint_record>& records() const { return records_; }

private:
    bool keep_, with_drawn_;
    std::uint64_t hash_ = fnv_basis, drawn_hash_ = fnv_basis;
    std::vector<paint_record> records_;
    paint_record scratch_;
    std::vector<paint_state> saved_;
    std::int32_t lost_saves_ = 0;
    std::size_t floor_ = 0;
    // The path: its segment kinds and page-space points.
    std::string ops_;
    std::vector<double> points_;
    double cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0;  // current and subpath start, user space

    void add_point(double x, double y);
    void segment(char op, std::initializer_list<double> xy);
    void emit(paint_record& r);
    [[nodiscard]] static std::uint64_t record_digest(std::uint64_t h, const paint_record& r);
    void put_colour(paint_record& r, const paint_colour& c, double alpha) const;
    void put_blend(paint_record& r) const;
    // b cut to the clip's box (x0 > x1 or y0 > y1 where nothing is left).
    [[nodiscard]] std::array<double, 4> within_clip(const std::array<double, 4>& b) const;
    void placed(paint_kind kind, std::uint64_t fingerprint, bool with_fill_colour);
    paint_record& fresh(paint_kind kind);
};

// Whether two numbers, each rounded to a step of 1 / per_unit, lie at most
// one step apart: how two drawings' numbers agree (100 for coordinates,
// 1000 for colours).
[[nodiscard]] bool numbers_close(double x, double y, double per_unit);

// Whether two record lists describe the same drawing: the same records in
// the same order, exact parts equal and every number within one step of
// its counterpart.  Without glyphs, the glyphs' records of both lists take
// no part.
[[nodiscard]] bool records_close(const std::vector<paint_record>& a, const std::vector<paint_record>& b,
                                 bool glyphs = true);
// The same test of one record against one other.
[[nodiscard]] bool record_close(const paint_record& a, const paint_record& b);

// The records of page `index` of d with content c, as the full reading
// with "drawing" paints them (none without it): what a differing
// fingerprint is checked against before the page counts as changed.
[[nodiscard]] std::vector<paint_record> page_paint_records(const doc& d, int index, const page_content& c,
                                                          const reading& how, doc_cache* cache);

}  // namespace tessary
