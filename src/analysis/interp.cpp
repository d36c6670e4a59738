// The content-stream interpreter.
//
// One forward pass over a page's decoded content.  It tracks only what
// positions need: the current transformation matrix with its save stack,
// the text and text-line matrices, the leading, the current font and size,
// and the fill colour a stencil mask takes.  Paths, clipping and marked
// content are ignored; strings go to the word assembly in text.cpp, Do and
// BI record image placements.  Where the reading draws forms, a Do of a
// form runs a pass of its own over the form's content, nested inside this
// one (xobject.h has what is read of forms and images).  Malformed content
// never stops the pass: a byte that begins no token is skipped, and every
// limit below drops rather than fails.
//
// Format notes:
//   - Operands precede their operator; only numbers are kept (at most 32),
//     the latest string separately ("pending"), the latest name separately.
//   - "/Name Do" is recognised at the name, looking past white space, so a
//     Do with any other operand shape records nothing.
//   - Strings inside an array are shown as soon as they are read; that is
//     how TJ reaches the text.  A large number in an array (a kerning step
//     wider than 150 thousandths) ends the word.
//   - Inline image data (BI ... ID data EI) is skipped up to the keyword EI
//     without being tokenized.
//   - A form is drawn as if inside q ... Q: whatever it sets (matrices,
//     font, text state, colour, resources) is restored after it, and a Q of
//     its own never restores what was saved outside it.  A form already on
//     the chain of forms being drawn is not drawn again inside itself.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "analysis/analysis.h"
#include "analysis/font_info.h"
#include "analysis/paint.h"
#include "analysis/paint_resources.h"
#include "analysis/xobject.h"
#include "document/annots.h"
#include "document/resolve.h"
#include "document/value.h"
#include "foundation/scan.h"
#include "foundation/utf8.h"

namespace tessary {

matrix matrix_mul(const matrix& m, const matrix& n) {
    return matrix{
        m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,
        m.c * n.a + m.d * n.c,        m.c * n.b + m.d * n.d,
        m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f,
    };
}

void interp_add_image(interp& in, std::string_view name, std::uint64_t print) {
    const matrix& c = in.ctm;
    const double x0 = c.e, y0 = c.f;
    const double x1 = c.a + c.c + c.e, y1 = c.b + c.d + c.f;
    image im;
    std::size_t len = 0;
    if (in.full) {
        // The full reading's names may hold any byte (#xx); the name is
        // kept as text: whole UTF-8 characters, "?" for a byte that begins
        // none, and no character cut in two by the length limit.
        for (std::size_t i = 0; i < name.size();) {
            const std::size_t n = utf8_sequence_length(name, i);
            if (len + (n ? n : 1) > sizeof im.name - 1) break;
            if (n == 0) {
                im.name[len++] = '?';
                ++i;
            } else {
                std::memcpy(im.name + len, name.data() + i, n);
                len += n;
                i += n;
            }
        }
    } else {
        len = name.size() < sizeof im.name ? name.size() : sizeof im.name - 1;
        std::memcpy(im.name, name.data(), len);
    }
    im.name[len] = '\0';
    im.x = x0 < x1 ? x0 : x1;
    im.y = y0 < y1 ? y0 : y1;
    im.w = std::fabs(x1 - x0);
    im.h = std::fabs(y1 - y0);
    // A placement thinner than a point is taken for a stand-in size.
    if (im.w < 1) im.w = 32;
    if (im.h < 1) im.h = 32;
    im.placed = c;
    im.print = print;
    // When the list cannot grow the image is dropped; the pass goes on.
    if (reserve_doubling(in.images, 16)) in.images.push_back(im);
}

void interp_free(interp& in) {
    interp_flush_word(in);
    in.full.reset();
    in.cache = nullptr;
    std::vector<word>().swap(in.words);
    std::vector<image>().swap(in.images);
    buf_release(in.word_buf);
    buf_release(in.page_text);
    // Every field back to zero, matrices included.
    constexpr matrix zero{0, 0, 0, 0, 0, 0};
    for (font& f : in.fonts) f = font{};
    in.font_count = 0;
    in.cur_font = nullptr;
    in.font_size = 0;
    for (matrix& m : in.ctm_stack) m = zero;
    in.ctm_depth = 0;
    in.ctm = in.tm = in.tlm = zero;
    in.tx = 0;
    in.leading = 0;
    in.word_open = 0;
    in.word_start_x = in.word_start_y = in.word_end_x = 0;
    in.advance.valid = false;
    in.collect_words = true;
    in.d = nullptr;
    in.pg = nullptr;
    in.forms = in.drawing = in.resources_read = false;
    in.page_xobjects = in.page_colour_spaces = pdf_value{};
    in.xobjects = in.colour_spaces = nullptr;
    in.paint.reset();
    in.page_ext_gstates = in.page_patterns = in.page_shadings = pdf_value{};
    in.ext_gstates = in.patterns = in.shadings = nullptr;
    in.font_list = nullptr;
    in.font_list_count = 0;
    std::vector<std::int64_t>().swap(in.form_chain);
    in.form_budget = 0;
    in.ctm_floor = 0;
    in.fill = 0;
    for (std::uint64_t& f : in.fill_stack) f = 0;
}

namespace {

enum class op {
    q, Q, cm, BT, ET, Tm, Td, TD, Tstar, TL, Tf, Tj, quote, dquote, BI, Tc, Tw, Tz, Ts, g, rg, k, sc, scn, cs,
    // Only the drawing's painter looks at these.
    m, l, c, v, y, h, re, S, s, f, F, f_star, B, B_star, b, b_star, n, W, W_star, G, RG, K, SC, SCN, CS, w, J, j, M,
    d, gs, sh, Tr,
    other
};

struct op_name {
    std::string_view text;
    op code;
};

constexpr std::array<op_name, 58> operators = {{
    {"q", op::q},   {"Q", op::Q},   {"cm", op::cm}, {"BT", op::BT},     {"ET", op::ET},
    {"Tm", op::Tm}, {"Td", op::Td}, {"TD", op::TD}, {"T*", op::Tstar},  {"TL", op::TL},
    {"Tf", op::Tf}, {"Tj", op::Tj}, {"'", op::quote}, {"\"", op::dquote}, {"BI", op::BI},
    {"Tc", op::Tc}, {"Tw", op::Tw}, {"Tz", op::Tz}, {"Ts", op::Ts},
    {"g", op::g},   {"rg", op::rg}, {"k", op::k},   {"sc", op::sc},     {"scn", op::scn}, {"cs", op::cs},
    {"m", op::m},   {"l", op::l},   {"c", op::c},   {"v", op::v},       {"y", op::y},     {"h", op::h},
    {"re", op::re}, {"S", op::S},   {"s", op::s},   {"f", op::f},       {"F", op::F},     {"f*", op::f_star},
    {"B", op::B},   {"B*", op::B_star}, {"b", op::b}, {"b*", op::b_star}, {"n", op::n},   {"W", op::W},
    {"W*", op::W_star}, {"G", op::G}, {"RG", op::RG}, {"K", op::K},     {"SC", op::SC},   {"SCN", op::SCN},
    {"CS", op::CS}, {"w", op::w},   {"J", op::J},   {"j", op::j},       {"M", op::M},     {"d", op::d},
    {"gs", op::gs}, {"sh", op::sh}, {"Tr", op::Tr},
}};

// The operators of one and two bytes by their bytes, built from the table
// while compiling; the two of three bytes are compared.
struct op_index {
    std::array<op, 128> one{};
    std::array<op, 128 * 128> two{};
};

constexpr op_index make_op_index() {
    op_index x;
    x.one.fill(op::other);
    x.two.fill(op::other);
    for (const op_name& o : operators) {
        const std::string_view t = o.text;
        if (t.size() == 1) x.one[static_cast<unsigned char>(t[0])] = o.code;
        if (t.size() == 2) x.two[static_cast<unsigned char>(t[0]) * 128u + static_cast<unsigned char>(t[1])] = o.code;
    }
    return x;
}
constexpr op_index op_lookup = make_op_index();

// The operator a token names, by its length and bytes.
constexpr op find_op(std::string_view t) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    switch (t.size()) {
        case 1: return byte(0) < 128 ? op_lookup.one[byte(0)] : op::other;
        case 2: return byte(0) < 128 && byte(1) < 128 ? op_lookup.two[byte(0) * 128u + byte(1)] : op::other;
        case 3: return t == "scn" ? op::scn : t == "SCN" ? op::SCN : op::other;
        default: return op::other;
    }
}

// find_op knows exactly the operators of the table.
static_assert([] {
    for (const op_name& o : operators)
        if (find_op(o.text) != o.code) return false;
    for (std::string_view t : {"", "T", "TJ", "TZ", "cmm", "BTT", "EI", "''", "qQ", "scnn", "ri", "i", "d0", "d1", "BX",
                               "EX", "MP", "DP", "BMC", "BDC", "EMC", "sC", "gS", "x*", "SCNN"})
        if (find_op(t) != op::other) return false;
    return true;
}());

constexpr std::size_t max_operands = 32;
constexpr std::int32_t max_saved = 32;
constexpr std::int64_t max_operator = 14;
constexpr std::int64_t max_name = 63;

constexpr bool is_op_byte(unsigned char c) { return is_alpha(c) || c == '"' || c == '\'' || c == '*'; }
constexpr bool is_name_byte(unsigned char c) { return is_alnum(c) || c == '_'; }

void buf_clear(buf& b) {
    b.len = 0;
    if (b.data) b.data[0] = '\0';
}

// The parse state kept beside the interp for one pass.
class content_parser {
public:
    content_parser(interp& in, std::string_view s, int depth = 0)
        : in_(in), s_(s), n_(slen(s)), full_(in.full.get()), depth_(depth) {}

    void run() {
        std::int64_t i = 0;
        while (i < n_) i = step(i);
        if (full_) consume_to(n_);
    }

    // Form num drawn as an annotation's appearance (see
    // interp_draw_appearance).
    void draw_appearance(std::int64_t num) { draw_form(num); }

private:
    interp& in_;
    std::string_view s_;
    std::int64_t n_;
    std::array<double, max_operands> operands_{};
    std::size_t operand_count_ = 0;
    // A string's bytes: a view of the content itself when the string has no
    // escape and no nested parentheses, else of the store its bytes were
    // decoded into.
    struct string_bytes {
        std::string_view bytes;
        buf store;
    };
    string_bytes pending_;
    string_bytes shown_;  // a string of an array, shown at once
    std::vector<double> array_numbers_;  // of the last array, for the painter's d
    fill_rule clip_ = fill_rule::none;   // W or W* waiting for the path's painting operator
    char current_name_[max_name + 1] = {0};

    // The full reading.  Names are read as the format defines them.  The
    // fingerprint takes the content's bytes as they are, except that a
    // shown string enters as the glyphs it shows and the font name of Tf
    // as the font's name: bytes up to hashed_ are in it; a string or a name
    // whose bytes wait for the operator that decides how they enter is
    // kept as a span.
    full_pass* full_ = nullptr;
    int depth_ = 0;  // forms drawn around this content
    std::string full_name_;
    std::int64_t hashed_ = 0;
    struct span {
        std::int64_t from = -1, to = -1;
        [[nodiscard]] bool empty() const { return from < 0; }
    };
    span name_span_, string_span_;

    void hash_raw(std::int64_t from, std::int64_t to) {
        if (to > from) full_hash(in_, s_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    }
    // Everything before pos enters the fingerprint: waiting spans as their
    // bytes, in the order they stand.
    void consume_to(std::int64_t pos) {
        span* waiting[2] = {&name_span_, &string_span_};
        if (!string_span_.empty() && (name_span_.empty() || string_span_.from < name_span_.from))
            std::swap(waiting[0], waiting[1]);
        for (span* w : waiting) {
            if (w->empty()) continue;
            hash_raw(w->from, w->to);
            *w = span{};
        }
        if (pos > hashed_) {
            hash_raw(hashed_, pos);
            hashed_ = pos;
        }
    }
    // A token whose bytes wait: what stands before it enters first.
    void hold(span& s, std::int64_t from, std::int64_t to) {
        consume_to(from);
        s = span{from, to};
        hashed_ = to;
    }

    void show(std::string_view bytes) {
        if (full_)
            full_show(in_, bytes);
        else
            interp_emit_string(in_, bytes);
    }

    [[nodiscard]] unsigned char byte(std::int64_t i) const { return at(s_, i); }
    [[nodiscard]] bool followed_by_number(std::int64_t i) const {
        return i + 1 < n_ && (is_digit(byte(i + 1)) || byte(i + 1) == '.');
    }

    // Replaces out with the bytes of the string token at i ("(" or "<");
    // returns the position after it.
    std::int64_t read_string(std::int64_t i, string_bytes& out) {
        if (byte(i) == '(') {
            const std::int64_t j = literal_run_end(s_, i + 1, n_);
            if (j < n_ && byte(j) == ')') {
                out.bytes = s_.substr(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(j - i - 1));
                return j + 1;
            }
        }
        std::int64_t end = i + 1;
        buf_clear(out.store);
        if (byte(i) == '(')
            parse_literal_string(s_, i, out.store, &end);
        else
            parse_hex_string(s_, i, out.store, &end);
        out.bytes = out.store.view();
        return end;
    }

    // Reads the token at i and returns the position after it.
    std::int64_t step(std::int64_t i) {
        const unsigned char c = byte(i);
        if (is_ws(c)) return i + 1;
        if (c == '%') {
            while (i < n_ && byte(i) != '\r' && byte(i) != '\n') ++i;
            return i;
        }
        if (c == '(' || (c == '<' && i + 1 < n_ && byte(i + 1) != '<')) {
            const std::int64_t end = read_string(i, pending_);
            if (full_) hold(string_span_, i, end);
            return end;
        }
        if (c == '[') return array(i + 1);
        if (c == '/') return name(i);
        if (is_digit(c) || ((c == '-' || c == '.' || c == '+') && followed_by_number(i))) return number(i);
        if (is_op_byte(c)) return operator_at(i);
        return i + 1;  // ")", ">", "]", "{", "}", a lone "<" or sign, high bytes, NUL ...
    }

    std::int64_t number(std::int64_t i) {
        std::int64_t p = i;
        const double v = parse_double_at(s_, p);
        if (p == i) return i + 1;
        if (operand_count_ < max_operands) operands_[operand_count_++] = v;
        return p;
    }

    std::int64_t name(std::int64_t i) {
        if (full_) {
            const std::int64_t j = pdf_read_name(s_, i, full_name_);
            hold(name_span_, i, j);
            const std::int64_t k = skip_ws(s_, j);
            if (k + 2 <= n_ && byte(k) == 'D' && byte(k + 1) == 'o' && (k + 2 == n_ || !is_op_byte(byte(k + 2)))) {
                // A form's content enters the fingerprint after the Do.
                consume_to(k + 2);
                do_xobject(full_name_);
                return k + 2;
            }
            return j;
        }
        std::int64_t j = i + 1;
        while (j < n_ && is_name_byte(byte(j))) ++j;
        const std::int64_t len = j - i - 1;
        if (len >= 1 && len <= max_name) {
            std::memcpy(current_name_, s_.data() + i + 1, static_cast<std::size_t>(len));
            current_name_[len] = '\0';
        }
        const std::int64_t k = skip_ws(s_, j);
        if (k + 2 <= n_ && byte(k) == 'D' && byte(k + 1) == 'o') {
            do_xobject(current_name_);
            return k + 2;
        }
        return j;
    }

    // Shows the strings of an array and ends the word at wide gaps.  Returns
    // the position after "]", or the end of the content.
    std::int64_t array(std::int64_t i) {
        array_numbers_.clear();
        while (i < n_) {
            const unsigned char c = byte(i);
            if (c == ']') return i + 1;
            if (c == '(' || (c == '<' && !(i + 1 < n_ && byte(i + 1) == '<'))) {
                const std::int64_t end = read_string(i, shown_);
                if (full_) {
                    consume_to(i);
                    hashed_ = end;
                }
                show(shown_.bytes);
                i = end;
            } else if (is_digit(c) || ((c == '-' || c == '+' || c == '.') && followed_by_number(i)) ||
                       (full_ && c == '.' && i + 1 < n_ && is_digit(byte(i + 1)))) {
                std::int64_t p = i;
                const double v = parse_double_at(s_, p);
                if (p == i) {
                    ++i;
                    continue;
                }
                // A dash array is an array of numbers: they are kept for d.
                if (in_.paint && array_numbers_.size() < max_operands) array_numbers_.push_back(v);
                if (full_)
                    full_adjust(in_, v);
                else if (std::fabs(v) > 150 && in_.word_buf.len > 0)
                    interp_flush_word(in_);
                i = p;
            } else {
                ++i;
            }
        }
        return i;
    }

    std::int64_t operator_at(std::int64_t i) {
        std::int64_t j = i;
        while (j < n_ && j - i <= max_operator && is_op_byte(byte(j))) ++j;
        // A run longer than any operator loses its first byte and is read again.
        if (j - i > max_operator) return i + 1;
        return execute(find_op(s_.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i))), j);
    }

    [[nodiscard]] matrix last_matrix() const {
        const double* o = operands_.data() + operand_count_ - 6;
        return matrix{o[0], o[1], o[2], o[3], o[4], o[5]};
    }

    void next_line() {
        matrix& l = in_.tlm;
        l.e += -in_.leading * l.c;
        l.f += -in_.leading * l.d;
        in_.tm = l;
        in_.tx = 0;
    }

    void move_line(bool set_leading) {
        if (operand_count_ >= 2) {
            const double u = operands_[operand_count_ - 2], v = operands_[operand_count_ - 1];
            matrix& l = in_.tlm;
            l.e += u * l.a + v * l.c;
            l.f += u * l.b + v * l.d;
            in_.tm = l;
            if (set_leading) in_.leading = -v;
        }
        in_.tx = 0;
    }

    void show_pending() {
        // The string enters the fingerprint as what it shows: its bytes are
        // left out, and what stood before it is in already.
        if (full_) string_span_ = span{};
        if (!pending_.bytes.empty()) show(pending_.bytes);
        pending_.bytes = {};
        buf_clear(pending_.store);
    }

    void select_full_font() {
        text_state& ts = full_->ts;
        ts.font = nullptr;
        for (const full_font& f : full_->font_list ? *full_->font_list : full_->fonts) {
            if (f.name == full_name_) {
                ts.font = &f;
                break;
            }
        }
        if (operand_count_ >= 1) ts.size = in_.font_size = operands_[operand_count_ - 1];
        if (!name_span_.empty()) {
            // The resource name is the file's own; the font it selects is
            // what the page shows.
            name_span_ = span{};
            full_hash(in_, "/");
            full_hash(in_, ts.font && ts.font->info ? std::string_view(ts.font->info->name) : std::string_view(full_name_));
        }
    }

    // The basic reading's word ends at every operator that begins or ends
    // a text object or moves to a line; the full reading's words end where
    // the glyphs' places say (text_full.cpp).
    void end_word_at_operator() {
        if (!full_) interp_flush_word(in_);
    }

    // The text operators, in both readings: the full reading also keeps the
    // whole text state (the spacings, the scaling, the rise, saved by q and
    // restored by Q), which the basic reading does not look at.  True when
    // `code` was handled here; q and Q go on to save the matrices.
    bool text_operator(op code) {
        const double last = operand_count_ >= 1 ? operands_[operand_count_ - 1] : 0;
        switch (code) {
            case op::q:
                if (full_ && full_->saved.size() < static_cast<std::size_t>(max_saved)) full_->saved.push_back(full_->ts);
                return false;
            case op::Q:
                if (full_ && full_->saved.size() > full_->saved_floor) {
                    full_->ts = full_->saved.back();
                    full_->saved.pop_back();
                    in_.font_size = full_->ts.size;
                }
                return false;
            case op::BT:
                end_word_at_operator();
                in_.tx = 0;
                in_.tm = in_.tlm = in_.ctm;
                return true;
            case op::ET:
                end_word_at_operator();
                return true;
            case op::Tm:
                end_word_at_operator();
                if (operand_count_ >= 6) {
                    in_.tm = matrix_mul(last_matrix(), in_.ctm);
                    in_.tlm = in_.tm;
                }
                in_.tx = 0;
                return true;
            case op::Td:
            case op::TD:
                end_word_at_operator();
                move_line(code == op::TD);
                return true;
            case op::Tstar:
                end_word_at_operator();
                next_line();
                return true;
            case op::TL:
                if (operand_count_ >= 1) in_.leading = last;
                return true;
            case op::Tf:
                if (full_)
                    select_full_font();
                else
                    select_font();
                return true;
            case op::Tj:
                show_pending();
                return true;
            case op::dquote:
                if (full_ && operand_count_ >= 2) {
                    full_->ts.word_spacing = operands_[operand_count_ - 2];
                    full_->ts.char_spacing = operands_[operand_count_ - 1];
                }
                [[fallthrough]];
            case op::quote:
                end_word_at_operator();
                next_line();
                show_pending();
                return true;
            case op::Tc:
            case op::Tw:
            case op::Tz:
            case op::Ts:
                if (full_) {
                    text_state& ts = full_->ts;
                    if (code == op::Tc) ts.char_spacing = last;
                    if (code == op::Tw) ts.word_spacing = last;
                    if (code == op::Tz) ts.scale = last / 100;
                    if (code == op::Ts) ts.rise = last;
                }
                return true;
            default:
                return false;
        }
    }

    // The fill colour as the operator that sets it gives it: a digest of
    // the operator, its numbers and, for a pattern or a colour space, its
    // name.  Only a stencil mask's placement looks at it.
    void set_fill(op code) {
        std::uint64_t h = fnv_basis;
        const auto c = static_cast<unsigned char>(code);
        fnv1a_feed(h, &c, 1);
        for (std::size_t k = 0; k < operand_count_; ++k) {
            const double v = operands_[k] == 0 ? 0.0 : operands_[k];
            fnv1a_feed(h, &v, sizeof v);
        }
        if (code == op::scn || code == op::cs)
            fnv1a_feed(h, full_ ? std::string_view(full_name_) : std::string_view(current_name_));
        in_.fill = h;
    }

    // "/name Do": a form is drawn (how.forms), an image placed with its
    // fingerprint (how.drawing); anything else, and every XObject when
    // neither is asked for, is placed by name as the basic reading does.
    void do_xobject(std::string_view name) {
        if (!(in_.forms || in_.drawing) || !in_.d) {
            interp_add_image(in_, name);
            return;
        }
        try {
            interp_read_resources(in_);
            const pdf_value* entry = in_.xobjects ? pdf_get(*in_.xobjects, name) : nullptr;
            if (!entry || entry->k != pdf_value::kind::ref) {
                interp_add_image(in_, name);
                return;
            }
            const std::int64_t num = entry->integer;
            const doc& d = *in_.d;
            doc_cache* cache = in_.cache;
            bool form = cache && cache->forms.contains(num);
            bool picture = !form && cache && cache->images.contains(num);
            pdf_value dict;
            if (!form && !picture) {
                dict = doc_object(d, num);
                const pdf_value subtype = doc_get(d, dict, "Subtype");
                form = subtype.k == pdf_value::kind::name && subtype.bytes == "Form";
                picture = subtype.k == pdf_value::kind::name && subtype.bytes == "Image";
            }
            if (form && in_.forms) {
                draw_form(num);
            } else if (picture && in_.drawing) {
                const image_print p = image_print_of(d, num, cache, dict.k == pdf_value::kind::none ? nullptr : &dict);
                interp_add_image(in_, name, image_print_placed(p, in_.fill));
                if (in_.paint) {
                    in_.paint->gs.ctm = in_.ctm;
                    in_.paint->image(p.print, p.stencil);
                }
            } else {
                interp_add_image(in_, name);
            }
        } catch (const std::bad_alloc&) {
            // The XObject is left out; the pass goes on.
        }
    }

    // Draws form num inside a save and restore of everything the pass
    // tracks: its content under its /Matrix, with its own resources.
    void draw_form(std::int64_t num) {
        const std::shared_ptr<const form_info> f = form_to_draw(num);
        if (!f) return;
        const form_frame was = enter_form(*f);
        in_.form_chain.push_back(num);
        content_parser inner(in_, f->content, depth_ + 1);
        inner.run();
        in_.form_chain.pop_back();
        leave_form(was);
    }

    // Form num as it may be drawn here, its cost taken from the page's
    // form budget and room made on the chain; null for a form already being
    // drawn further out, one nested too deep, one that cannot be read and
    // one the budget no longer covers.
    std::shared_ptr<const form_info> form_to_draw(std::int64_t num) {
        if (depth_ >= max_form_depth) return nullptr;
        for (const std::int64_t outer : in_.form_chain)
            if (outer == num) return nullptr;
        std::shared_ptr<const form_info> f = form_info_get(*in_.d, num, full_ != nullptr, in_.cache);
        if (!f) return nullptr;
        // Each use costs at least a little, so that empty forms drawn many
        // times still run out.
        const std::int64_t cost = slen(f->content) + 32;
        if (cost > in_.form_budget) return nullptr;
        in_.form_budget -= cost;
        if (!reserve_doubling(in_.form_chain, 4)) return nullptr;
        return f;
    }

    // What drawing a form saves of the pass and puts back after it.
    struct form_frame {
        matrix ctm, tm, tlm;
        double tx, leading, font_size;
        const font* cur_font;
        const font* font_list;
        std::int32_t font_list_count, ctm_depth, ctm_floor;
        const pdf_value *xobjects, *colour_spaces;
        std::uint64_t fill;
        const pdf_value *ext_gstates, *patterns, *shadings;
        std::size_t paint_floor = 0;
        // The full reading's text state, its saves and its fonts.
        text_state ts = text_state{};
        std::size_t saved_size = 0, saved_floor = 0;
        const std::vector<full_font>* full_list = nullptr;
    };

    // Saves the pass into a frame, then puts the form's matrix and
    // resources in effect.  The basic reading's word ends at the form.
    form_frame enter_form(const form_info& f) {
        form_frame was{in_.ctm,       in_.tm,        in_.tlm,      in_.tx,          in_.leading,
                       in_.font_size, in_.cur_font,  in_.font_list, in_.font_list_count,
                       in_.ctm_depth, in_.ctm_floor, in_.xobjects, in_.colour_spaces, in_.fill,
                       in_.ext_gstates, in_.patterns, in_.shadings};
        was.paint_floor = in_.paint ? in_.paint->enter_group() : 0;
        if (full_) {
            was.ts = full_->ts;
            was.saved_size = full_->saved.size();
            was.saved_floor = full_->saved_floor;
            was.full_list = full_->font_list;
            full_->saved_floor = was.saved_size;
        } else {
            interp_flush_word(in_);
        }

        in_.ctm = matrix_mul(f.m, in_.ctm);
        in_.ctm_floor = in_.ctm_depth;
        if (f.has_resources) {
            in_.xobjects = &f.xobjects;
            in_.colour_spaces = &f.colour_spaces;
            in_.ext_gstates = &f.ext_gstates;
            in_.patterns = &f.patterns;
            in_.shadings = &f.shadings;
            if (full_) {
                full_->font_list = &f.fonts;
            } else {
                in_.font_list = f.basic_fonts.data();
                in_.font_list_count = static_cast<std::int32_t>(f.basic_fonts.size());
            }
        }
        return was;
    }

    // Puts back what enter_form saved: whatever the form set is gone.
    void leave_form(const form_frame& was) {
        if (full_) {
            full_->ts = was.ts;
            if (full_->saved.size() > was.saved_size) full_->saved.resize(was.saved_size);
            full_->saved_floor = was.saved_floor;
            full_->font_list = was.full_list;
        } else {
            interp_flush_word(in_);
        }
        in_.ctm = was.ctm;
        in_.tm = was.tm;
        in_.tlm = was.tlm;
        in_.tx = was.tx;
        in_.leading = was.leading;
        in_.font_size = was.font_size;
        in_.cur_font = was.cur_font;
        in_.font_list = was.font_list;
        in_.font_list_count = was.font_list_count;
        in_.ctm_depth = was.ctm_depth;
        in_.ctm_floor = was.ctm_floor;
        in_.xobjects = was.xobjects;
        in_.colour_spaces = was.colour_spaces;
        in_.fill = was.fill;
        in_.ext_gstates = was.ext_gstates;
        in_.patterns = was.patterns;
        in_.shadings = was.shadings;
        if (in_.paint) in_.paint->leave_group(was.paint_floor);
    }

    // An inline image placed with its fingerprint, which it returns: the
    // dictionary from after BI to ID, the data from after ID and its one
    // white-space byte up to the white space before EI (at `end`).
    std::uint64_t inline_image(std::int64_t after, std::int64_t end) {
        std::int64_t id = find_kw(s_, after, "ID");
        std::string_view dict, data;
        if (id < 0 || id + 2 > end) {
            dict = s_.substr(static_cast<std::size_t>(after), static_cast<std::size_t>(end - after));
        } else {
            dict = s_.substr(static_cast<std::size_t>(after), static_cast<std::size_t>(id - after));
            std::int64_t from = id + 2;
            if (from < end && is_ws(byte(from))) ++from;
            std::int64_t to = end;
            if (to > from && is_ws(byte(to - 1))) --to;
            data = s_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        }
        interp_read_resources(in_);
        const image_print plain = inline_image_print(*in_.d, dict, data, in_.colour_spaces);
        const std::uint64_t print = image_print_placed(plain, in_.fill);
        interp_add_image(in_, "InlineImage", print);
        if (in_.paint) {
            in_.paint->gs.ctm = in_.ctm;
            in_.paint->image(plain.print, plain.stencil);
        }
        return print;
    }

    void select_font() {
        const font* list = in_.font_list ? in_.font_list : in_.fonts;
        const std::int32_t count = in_.font_list ? in_.font_list_count : in_.font_count;
        for (std::int32_t k = 0; k < count && k < 64; ++k) {
            if (std::strcmp(list[k].name, current_name_) == 0) {
                in_.cur_font = &list[k];
                break;
            }
        }
        if (operand_count_ >= 1) in_.font_size = operands_[operand_count_ - 1];
    }

    // v as an integer from 0 to hi (NaN as 0).
    static int small_int(double v, int hi) {
        if (!(v >= 0)) return 0;
        return v >= hi ? hi : static_cast<int>(v);
    }

    // The operand k places from the last, or 0.
    [[nodiscard]] double operand(std::size_t from_last) const {
        return operand_count_ > from_last ? operands_[operand_count_ - 1 - from_last] : 0;
    }

    // The resource `name` of the dictionary `dict` (resolved), or none.
    [[nodiscard]] pdf_value resource(const pdf_value* dict, std::string_view name) const {
        if (!dict || !in_.d) return pdf_value{};
        const pdf_value* v = pdf_get(*dict, name);
        return v ? doc_resolve(*in_.d, *v) : pdf_value{};
    }

    // The name operand as the reading reads names.
    [[nodiscard]] std::string_view name_operand() const {
        return full_ ? std::string_view(full_name_) : std::string_view(current_name_);
    }

    // A colour operator for the painter: the space of cs and CS, the
    // colours of the device operators, and of sc, scn, SC and SCN in the
    // space in effect (a pattern by what it defines).
    void paint_colour_op(op code) {
        painter& p = *in_.paint;
        const bool stroke = code == op::G || code == op::RG || code == op::K || code == op::SC || code == op::SCN ||
                            code == op::CS;
        paint_colour& colour = stroke ? p.gs.stroke : p.gs.fill;
        std::shared_ptr<const colour_space>& space = stroke ? p.gs.stroke_space : p.gs.fill_space;
        auto device = [&](colour_space::kind k, int n) {
            colour_space cs;
            cs.k = k;
            cs.components = n;
            cs.digest = k == colour_space::kind::gray ? paint_colour::gray
                        : k == colour_space::kind::rgb ? paint_colour::rgb
                                                       : paint_colour::cmyk;
            space = std::make_shared<const colour_space>(cs);
            std::array<double, 4> c{};
            for (int k2 = 0; k2 < n; ++k2) c[static_cast<std::size_t>(k2)] = operand(static_cast<std::size_t>(n - 1 - k2));
            colour = colour_in(*space, std::span<const double>(c.data(), static_cast<std::size_t>(n)));
        };
        switch (code) {
            case op::g:
            case op::G: device(colour_space::kind::gray, 1); return;
            case op::rg:
            case op::RG: device(colour_space::kind::rgb, 3); return;
            case op::k:
            case op::K: device(colour_space::kind::cmyk, 4); return;
            case op::cs:
            case op::CS: {
                interp_read_resources(in_);
                space = colour_space_named(*in_.d, name_operand(), in_.colour_spaces, in_.cache);
                colour = initial_colour(*space);
                return;
            }
            default: {
                const colour_space cs = space ? *space : colour_space{};
                std::uint64_t pattern = 0;
                if (cs.k == colour_space::kind::pattern && (code == op::scn || code == op::SCN)) {
                    interp_read_resources(in_);
                    const pdf_value* entry = in_.patterns ? pdf_get(*in_.patterns, name_operand()) : nullptr;
                    pattern = entry ? definition_digest(*in_.d, *entry, in_.cache) : 0;
                }
                const std::size_t n = std::min(operand_count_, max_operands);
                colour = colour_in(cs, std::span<const double>(operands_.data(), n), pattern);
                return;
            }
        }
    }

    // The painter's part of an operator; true when the operator is one only
    // the painter looks at.
    bool paint_op(op code) {
        painter& p = *in_.paint;
        p.gs.ctm = in_.ctm;
        switch (code) {
            case op::q: p.save(); return false;
            case op::Q: p.restore(); return false;
            case op::m: p.move_to(operand(1), operand(0)); return true;
            case op::l: p.line_to(operand(1), operand(0)); return true;
            case op::c: p.curve_to(operand(5), operand(4), operand(3), operand(2), operand(1), operand(0)); return true;
            case op::v: p.curve_v(operand(3), operand(2), operand(1), operand(0)); return true;
            case op::y: p.curve_y(operand(3), operand(2), operand(1), operand(0)); return true;
            case op::h: p.close_path(); return true;
            case op::re: p.rect(operand(3), operand(2), operand(1), operand(0)); return true;
            case op::W: clip_ = fill_rule::nonzero; return true;
            case op::W_star: clip_ = fill_rule::even_odd; return true;
            case op::S:
            case op::s:
            case op::f:
            case op::F:
            case op::f_star:
            case op::B:
            case op::B_star:
            case op::b:
            case op::b_star:
            case op::n: {
                if (code == op::s || code == op::b || code == op::b_star) p.close_path();
                const fill_rule fill = code == op::f || code == op::F || code == op::B || code == op::b ? fill_rule::nonzero
                                       : code == op::f_star || code == op::B_star || code == op::b_star ? fill_rule::even_odd
                                                                                                     : fill_rule::none;
                const bool stroke = code == op::S || code == op::s || code == op::B || code == op::B_star ||
                                    code == op::b || code == op::b_star;
                p.paint_path(fill, stroke, clip_);
                clip_ = fill_rule::none;
                return true;
            }
            case op::g:
            case op::rg:
            case op::k:
            case op::sc:
            case op::scn:
            case op::cs:
                paint_colour_op(code);
                return false;  // the stencil colour as well
            case op::G:
            case op::RG:
            case op::K:
            case op::SC:
            case op::SCN:
            case op::CS: paint_colour_op(code); return true;
            case op::w: p.gs.line_width = operand(0); return true;
            case op::J: p.gs.line_cap = small_int(operand(0), 2); return true;
            case op::j: p.gs.line_join = small_int(operand(0), 2); return true;
            case op::M: p.gs.miter_limit = operand(0); return true;
            case op::d:
                p.gs.dash = array_numbers_;
                p.gs.dash_phase = operand(0);
                return true;
            case op::Tr: p.gs.render_mode = small_int(operand(0), 7); return true;
            case op::gs:
                interp_read_resources(in_);
                apply_ext_gstate(*in_.d, resource(in_.ext_gstates, name_operand()), p.gs, in_.cache);
                return true;
            case op::sh: {
                interp_read_resources(in_);
                const pdf_value* entry = in_.shadings ? pdf_get(*in_.shadings, name_operand()) : nullptr;
                p.shading(entry ? definition_digest(*in_.d, *entry, in_.cache) : 0);
                return true;
            }
            default: return false;
        }
    }

    // Runs the operator whose token ends at `after`; returns where the scan
    // resumes.
    std::int64_t execute(op code, std::int64_t after) {
        if (in_.paint) {
            try {
                if (paint_op(code)) {
                    if (full_) consume_to(after);
                    operand_count_ = 0;
                    return after;
                }
            } catch (const std::bad_alloc&) {
                // What the operator set is lost; the pass goes on.
            }
        }
        const bool done = text_operator(code);
        // The operator's bytes enter the fingerprint after what it showed
        // and the font it selected.
        if (full_) consume_to(after);
        if (done) {
            operand_count_ = 0;
            return after;
        }
        switch (code) {
            case op::q:
                if (in_.ctm_depth < max_saved) {
                    in_.fill_stack[in_.ctm_depth] = in_.fill;
                    in_.ctm_stack[in_.ctm_depth++] = in_.ctm;
                }
                return after;  // the operands stay
            case op::Q:
                if (in_.ctm_depth > in_.ctm_floor) {
                    in_.ctm = in_.ctm_stack[--in_.ctm_depth];
                    in_.fill = in_.fill_stack[in_.ctm_depth];
                }
                return after;
            case op::cm:
                if (operand_count_ >= 6) in_.ctm = matrix_mul(last_matrix(), in_.ctm);
                break;
            case op::BI: {
                const std::int64_t ei = find_kw(s_, after, "EI");
                const std::int64_t resume = ei < 0 ? n_ : ei + 2;
                if (in_.drawing && in_.d) {
                    inline_image(after, ei < 0 ? n_ : ei);
                    // The image is compared by its placement and print; its
                    // stored bytes stay out of the fingerprint, which so
                    // does not see how they are spelled.
                    if (full_) hashed_ = resume;
                } else {
                    interp_add_image(in_, "InlineImage");
                }
                operand_count_ = 0;
                return resume;
            }
            case op::g:
            case op::rg:
            case op::k:
            case op::sc:
            case op::scn:
            case op::cs:
                set_fill(code);
                break;
            default:
                break;
        }
        operand_count_ = 0;
        return after;
    }
};

}  // namespace

void interp_run(interp& in, std::string_view content) {
    content_parser parser(in, content);
    parser.run();
}

void interp_draw_appearance(interp& in, std::int64_t form, const double (&rect)[4]) {
    if (!in.d) return;
    const std::shared_ptr<const form_info> f = form_info_get(*in.d, form, in.full != nullptr, in.cache);
    if (!f || !f->has_bbox) return;
    const double m[6] = {f->m.a, f->m.b, f->m.c, f->m.d, f->m.e, f->m.f};
    double v[6];
    if (!appearance_matrix(f->bbox, m, rect, v)) return;
    const matrix placement{v[0], v[1], v[2], v[3], v[4], v[5]};

    // An appearance starts from the page's default space and the initial
    // graphics state, whatever the page content left behind; its words
    // are its own.
    if (in.full)
        full_flush_word(in);
    else
        interp_flush_word(in);
    in.ctm = placement;
    in.tm = in.tlm = matrix{};
    in.tx = 0;
    in.ctm_depth = in.ctm_floor = 0;
    in.fill = 0;
    if (in.full) {
        in.full->ts = text_state{};
        in.full->saved.clear();
        in.full->saved_floor = 0;
        in.full->font_list = nullptr;
        // Where the drawing is not recorded, the fingerprint takes the
        // form's bytes alone: the placement enters it too, so a moved
        // stamp is a change.
        if (!in.paint) {
            char t[160];
            const int n = std::snprintf(t, sizeof t, "annotation %.3f %.3f %.3f %.3f %.3f %.3f", placement.a,
                                        placement.b, placement.c, placement.d, placement.e, placement.f);
            if (n > 0) full_hash(in, std::string_view(t, static_cast<std::size_t>(std::min<int>(n, sizeof t - 1))));
        }
    }
    if (in.paint) in.paint->gs = paint_state{};
    content_parser parser(in, {});
    parser.draw_appearance(form);
}

}  // namespace tessary
