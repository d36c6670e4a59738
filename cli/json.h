// A small JSON reader: the program reads the library's reports with it, and
// the tests read the program's output and the fixture manifest.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

struct member;

struct value {
    enum class kind { null, boolean, number, string, array, object };
    kind k = kind::null;
    bool b = false;
    double n = 0;
    std::string s;                                     // a string, or a number's text
    std::vector<value> items;                          // array elements
    std::vector<member> members;  // object members, in order

    [[nodiscard]] const value* get(std::string_view key) const;
    [[nodiscard]] bool is(kind want) const { return k == want; }
    // A number's value as an integer (its text read in decimal).
    [[nodiscard]] std::int64_t integer() const { return std::strtoll(s.c_str(), nullptr, 10); }
};

// One member of an object; declared after value, which it holds.
struct member {
    std::string name;
    value v;
};

inline const value* value::get(std::string_view key) const {
    for (const auto& member : members)
        if (member.name == key) return &member.v;
    return nullptr;
}

namespace detail {

class reader {
public:
    explicit reader(std::string_view s) : s_(s) {}

    std::optional<value> document() {
        value v;
        if (!parse(v, 0)) return std::nullopt;
        space();
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    [[nodiscard]] char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool string(std::string& out) {
        if (peek() != '"') return false;
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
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
                    if (i_ + 4 > s_.size()) return false;
                    unsigned cp = 0;
                    for (int k = 0; k < 4; ++k) {
                        int h = hex(s_[i_++]);
                        if (h < 0) return false;
                        cp = cp * 16 + static_cast<unsigned>(h);
                    }
                    utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool number(value& v) {
        std::size_t start = i_;
        if (peek() == '-') ++i_;
        while (i_ < s_.size() && (std::string_view("0123456789.eE+-").find(s_[i_]) != std::string_view::npos)) ++i_;
        if (i_ == start) return false;
        v.k = value::kind::number;
        v.s = std::string(s_.substr(start, i_ - start));
        char* end = nullptr;
        v.n = std::strtod(v.s.c_str(), &end);
        return end && *end == '\0';
    }
    bool parse(value& v, int depth) {
        if (depth > 64) return false;
        space();
        char c = peek();
        if (c == '{') {
            ++i_;
            v.k = value::kind::object;
            space();
            if (peek() == '}') return ++i_, true;
            while (true) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (peek() != ':') return false;
                ++i_;
                value member;
                if (!parse(member, depth + 1)) return false;
                v.members.push_back({std::move(key), std::move(member)});
                space();
                if (peek() == '}') return ++i_, true;
                if (peek() != ',') return false;
                ++i_;
            }
        }
        if (c == '[') {
            ++i_;
            v.k = value::kind::array;
            space();
            if (peek() == ']') return ++i_, true;
            while (true) {
                value item;
                if (!parse(item, depth + 1)) return false;
                v.items.push_back(std::move(item));
                space();
                if (peek() == ']') return ++i_, true;
                if (peek() != ',') return false;
                ++i_;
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

}  // namespace detail

// The value of a whole JSON text, or nullopt when it is not valid JSON.
inline std::optional<value> parse(std::string_view text) { return detail::reader(text).document(); }

}  // namespace json
