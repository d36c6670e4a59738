// The JSON reader.
//
// Format notes:
// - Strings may not hold control characters; \u escapes of a surrogate
//   must come in pairs and are joined into one code point.
// - Numbers follow the grammar exactly: no leading zeros, no "+", no bare
//   ".5" or "5."; their text is kept beside the value.
// - Only space, tab, line feed and carriage return are white space.
#include "foundation/json.h"

#include "foundation/utf8.h"

namespace tessary::json {

std::string_view kind_name(value::kind k) {
    switch (k) {
        case value::kind::object: return "an object";
        case value::kind::array: return "an array";
        case value::kind::string: return "a string";
        case value::kind::number: return "a number";
        case value::kind::boolean: return "a boolean";
        case value::kind::null: return "null";
    }
    return "a value";
}

namespace {

// The outermost value has depth 0 and depth 64 is still accepted; the bound keeps the recursion in
// parse from using up the stack.
constexpr int max_depth = 64;

// A recursive descent over one cursor, i_, which moves only forward and never passes the end of
// s_. Each reading method starts at the cursor and leaves it just behind what it took; after a
// failure nothing is rewound, because the whole reading is given up. s_ is a view, so the text
// must outlive the reader.
class reader {
public:
    explicit reader(std::string_view s) : s_(s) {}

    std::string problem;

    std::optional<value> document() {
        value v;
        space();
        if (i_ >= s_.size()) {
            fail("empty text");
            return std::nullopt;
        }
        if (!parse(v, 0)) return std::nullopt;
        space();
        if (i_ != s_.size()) {
            fail("unexpected text after the value");
            return std::nullopt;
        }
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    // Returns false so that a caller can report and give up in one statement. The first problem is
    // kept, and the zero-based cursor is shown counted from 1: in {"a":1 x the cursor stands at 7,
    // giving "expected , or } at byte 8".
    bool fail(std::string_view what) {
        if (problem.empty()) problem = std::string(what) + " at byte " + std::to_string(i_ + 1);
        return false;
    }
    [[nodiscard]] bool more() const { return i_ < s_.size(); }
    // The end of the text and a NUL byte in it look the same here, so callers that must tell them
    // apart ask more() as well.
    [[nodiscard]] char peek() const { return more() ? s_[i_] : '\0'; }
    bool take(char c) {
        if (!more() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    void space() {
        while (more() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // What follows the word is not looked at: "truex" gives true, and the x is then refused by
    // whoever reads on, here document().
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    // Reports nothing itself; the caller words the problem, since a bad first half and a bad
    // second half of a pair get different messages.
    bool hex4(std::uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            if (!more()) return false;
            const char c = s_[i_++];
            const int d = digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }

    bool string(std::string& out) {
        if (!take('"')) return fail("expected a string");
        for (;;) {
            if (!more()) return fail("unterminated string");
            // Where char is signed, bytes from 0x80 up would be negative and fail the control
            // character test below; as unsigned they pass, and UTF-8 sequences are copied byte by
            // byte.
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return fail("control character in a string");
            ++i_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (!more()) return fail("unterminated string");
            switch (s_[i_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return fail("bad \\u escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return fail("unpaired surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("unpaired surrogate");
                    }
                    utf8_append(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return fail("bad escape");
            }
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(value& v) {
        const std::size_t start = i_;
        take('-');
        // A leading zero ends the integer part: of "012" only the 0 is taken, and the caller then
        // fails on the 12. As parse sends here whatever matches no other kind, a stray character
        // is reported as "expected a value".
        if (!take('0')) {
            if (!more() || !digit(peek())) return fail("expected a value");
            while (more() && digit(peek())) ++i_;
        }
        if (take('.')) {
            if (!more() || !digit(peek())) return fail("bad number");
            while (more() && digit(peek())) ++i_;
        }
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            // The minus is tried only when there was no plus, so "1e+-2" fails at the digit test.
            if (!take('+')) take('-');
            if (!more() || !digit(peek())) return fail("bad number");
            while (more() && digit(peek())) ++i_;
        }
        v.k = value::kind::number;
        // The copy gives strtod the terminating NUL that a view does not promise. It also keeps
        // digits a double would round: 9007199254740993 is stored in n as 9007199254740992, while
        // integer() reads the text and returns it exactly.
        v.s = std::string(s_.substr(start, i_ - start));
        v.n = std::strtod(v.s.c_str(), nullptr);
        return true;
    }

    // Chooses by the first character and recurses for members and items. On failure v may be
    // partly filled; document() then drops it.
    bool parse(value& v, int depth) {
        if (depth > max_depth) return fail("nesting too deep");
        space();
        if (!more()) return fail("expected a value");
        const char c = peek();
        if (c == '{') {
            ++i_;
            v.k = value::kind::object;
            space();
            if (take('}')) return true;
            for (;;) {
                // The empty object has already returned, so a name is required here even after a
                // comma: {"a":1,} fails with "expected a string".
                space();
                member m;
                if (!string(m.name)) return false;
                space();
                if (!take(':')) return fail("expected :");
                if (!parse(m.v, depth + 1)) return false;
                // Duplicate names are all kept in order, and value::get answers with the first.
                v.members.push_back(std::move(m));
                space();
                if (take('}')) return true;
                if (!take(',')) return fail("expected , or }");
            }
        }
        if (c == '[') {
            ++i_;
            v.k = value::kind::array;
            space();
            if (take(']')) return true;
            for (;;) {
                // A fresh value for each element, so nothing carries over from the one before.
                // [1,] fails inside parse, where the bracket is no value: "expected a value at
                // byte 4".
                value item;
                if (!parse(item, depth + 1)) return false;
                v.items.push_back(std::move(item));
                space();
                if (take(']')) return true;
                if (!take(',')) return fail("expected , or ]");
            }
        }
        if (c == '"') {
            v.k = value::kind::string;
            return string(v.s);
        }
        if (literal("true")) return v.k = value::kind::boolean, v.b = true, true;
        if (literal("false")) return v.k = value::kind::boolean, v.b = false, true;
        if (literal("null")) return v.k = value::kind::null, true;
        return number(v);
    }
};

}  // namespace

std::optional<value> parse(std::string_view text, std::string* problem) {
    reader r(text);
    std::optional<value> v = r.document();
    // On success the caller's string is left as it was, so it tells nothing unless the result is
    // empty.
    if (!v && problem) *problem = r.problem;
    return v;
}

}  // namespace tessary::json
