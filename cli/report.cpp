#include "report.h"

#include <cmath>
#include <cstdio>

namespace cli {

namespace {

// A reader for the one JSON shape the library writes.  It accepts any
// order of members and skips members it does not know.
class reader {
public:
    explicit reader(std::string_view s) : s_(s) {}

    bool parse(report& r) {
        bool ok = members([&](const std::string& key) {
            if (key == "identical") return boolean(r.identical);
            if (key == "pages_compared") return integer(r.pages_compared);
            if (key == "differences") return differences(r.differences);
            return skip_value();
        });
        space();
        return ok && i_ == s_.size();
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    bool expect(char c) {
        space();
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool boolean(bool& v) {
        space();
        if (literal("true")) return v = true, true;
        if (literal("false")) return v = false, true;
        return false;
    }
    bool integer(std::int64_t& v) {
        space();
        bool neg = false;
        if (peek() == '-') neg = true, ++i_;
        if (peek() < '0' || peek() > '9') return false;
        std::uint64_t u = 0;
        while (peek() >= '0' && peek() <= '9') u = u * 10 + static_cast<std::uint64_t>(s_[i_++] - '0');
        v = static_cast<std::int64_t>(neg ? 0 - u : u);
        return true;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool string(std::string& out) {
        space();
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
            char e = s_[i_++];
            switch (e) {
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
                    // The library escapes only control bytes this way.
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
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool differences(std::vector<difference>& out) {
        if (!expect('[')) return false;
        space();
        if (peek() == ']') return ++i_, true;
        while (true) {
            difference d;
            if (!record(d)) return false;
            out.push_back(std::move(d));
            space();
            if (peek() == ']') return ++i_, true;
            if (!expect(',')) return false;
        }
    }
    // An object: each member's value is read by member(key).
    template <typename F>
    bool members(F member) {
        if (!expect('{')) return false;
        bool first = true;
        while (true) {
            space();
            if (peek() == '}') return ++i_, true;
            if (!first && !expect(',')) return false;
            first = false;
            std::string key;
            if (!string(key) || !expect(':') || !member(key)) return false;
        }
    }
    bool record(difference& d) {
        return members([&](const std::string& key) {
            if (key == "page") return integer(d.page);
            if (key == "type") return string(d.type);
            if (key == "diff") {
                std::string text;
                if (!string(text)) return false;
                d.diff = std::move(text);
                return true;
            }
            return skip_value();
        });
    }
    bool skip_value() {
        space();
        char c = peek();
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            // Nested values: count brackets, stepping over strings.
            int depth = 0;
            while (i_ < s_.size()) {
                char k = s_[i_];
                if (k == '"') {
                    std::string ignored;
                    if (!string(ignored)) return false;
                    continue;
                }
                ++i_;
                if (k == '{' || k == '[') ++depth;
                if (k == '}' || k == ']') {
                    if (--depth == 0) return true;
                }
            }
            return false;
        }
        std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']') ++i_;
        return i_ > start;
    }
};

}  // namespace

std::optional<report> parse_report(std::string_view json) {
    report r;
    reader rd(json);
    if (!rd.parse(r)) return std::nullopt;
    return r;
}

void append_escaped(std::string& out, std::string_view s) {
    for (char ch : s) {
        auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case 0: return;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", b);
                    out += u;
                } else {
                    out += ch;
                }
        }
    }
}

void append_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", v);
    out += t;
}

void append_int(std::string& out, std::int64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
    out += t;
}

}  // namespace cli
