/*
 * Supplies per-process file paths and a strict JSON check to the fuzz targets. The two path
 * functions build their string on the first call and return a reference to that same string
 * afterwards, so the references stay valid for the rest of the process. The JSON check makes one
 * forward pass with a single cursor: value() looks at the next byte, hands over to the routine for
 * that kind of value and calls itself for nested ones. A false result ends the whole check, so the
 * cursor is not wound back after a failure.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace fuzz {

namespace {
// The error_code overload reports a missing folder as false instead of throwing, which selects
// /tmp.
std::string in_folder() {
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
}
}  // namespace

const std::string& input_file(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzers running in parallel from overwriting each other's input.
    static const std::string path = in_folder() + "/tessary-fuzz-" + std::to_string(getpid()) + ".pdf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

namespace {

// A recursive-descent checker; depth is bounded so that a deep input
// cannot exhaust the stack of the fuzzer itself.
class json_checker {
public:
    explicit json_checker(std::string_view s) : s_(s) {}
    // White space is skipped only inside containers, so a leading blank fails in value() and a
    // trailing one leaves i_ short of the end.
    bool document() { return value(0) && i_ == s_.size(); }

private:
    std::string_view s_;
    // Never passes s_.size(), which keeps the substr call in word() from throwing.
    std::size_t i_ = 0;

    [[nodiscard]] bool more() const { return i_ < s_.size(); }
    // Needs more() to hold first. The unsigned result lets bytes from 0x80 up compare correctly
    // and is a valid argument for isxdigit.
    [[nodiscard]] unsigned char peek() const { return static_cast<unsigned char>(s_[i_]); }
    bool eat(char c) {
        if (!more() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool digits() {
        const std::size_t from = i_;
        while (more() && peek() >= '0' && peek() <= '9') ++i_;
        return i_ > from;
    }
    bool number() {
        eat('-');
        if (eat('0')) {
            // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
            if (more() && peek() >= '0' && peek() <= '9') return false;
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    // One UTF-8 sequence at i_ (not overlong, no surrogate, at most U+10FFFF).
    bool utf8() {
        const unsigned char c = peek();
        int n = 0;
        // min is the smallest code point that needs this length. E0 80 80 decodes to 0, below
        // 0x800, so the final test refuses it as overlong.
        std::uint32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07, min = 0x10000;
        else return false;
        ++i_;
        for (int k = 0; k < n; ++k) {
            if (!more() || (peek() & 0xC0) != 0x80) return false;
            cp = cp << 6 | (peek() & 0x3F);
            ++i_;
        }
        return cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    bool string() {
        if (!eat('"')) return false;
        while (more()) {
            const unsigned char c = peek();
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                if (!more()) return false;
                const char e = s_[i_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k, ++i_)
                        if (!more() || !std::isxdigit(peek())) return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!utf8()) return false;
            } else {
                ++i_;
            }
        }
        return false;
    }
    void ws() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
    }
    bool value(int depth) {
        if (depth > 64 || !more()) return false;
        const unsigned char c = peek();
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            ws();
            // An empty container is accepted only here; after a comma another member must follow,
            // so [1,] fails.
            if (eat(close)) return true;
            for (;;) {
                if (c == '{') {
                    if (!string()) return false;
                    ws();
                    if (!eat(':')) return false;
                    ws();
                }
                if (!value(depth + 1)) return false;
                ws();
                if (eat(close)) return true;
                if (!eat(',')) return false;
                ws();
            }
        }
        if (c == 't') return word("true");
        if (c == 'f') return word("false");
        if (c == 'n') return word("null");
        return number();
    }
};

}  // namespace

bool strict_json(std::string_view text) { return json_checker(text).document(); }

const std::string& scratch_file() {
    static const std::string path = in_folder() + "/tessary-fuzz-out-" + std::to_string(getpid()) + ".pdf";
    return path;
}

}  // namespace fuzz
