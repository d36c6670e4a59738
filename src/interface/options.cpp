// The options object: one JSON object, and the table of keys it may hold.
//
// Every key has one name, one type and one default; an unknown key, a
// value of another type, a repeated key, malformed JSON or trailing text
// are refused with a message that names the problem, so nothing a caller
// writes is silently ignored.  Keys are compared after their escapes are
// decoded ("\u0066onts" is "fonts").
#include "interface/options.h"

#include <array>
#include <string_view>

#include "foundation/json.h"

namespace tessary {

namespace {

// One feature key and the field it sets; each defaults to true in the full
// reading.
struct feature_key {
    std::string_view name;
    bool reading::*field;
};

constexpr std::array<feature_key, 9> features = {{
    {"fonts", &reading::fonts},
    {"revisions", &reading::revisions},
    {"decrypt", &reading::decrypt},
    {"forms", &reading::forms},
    {"drawing", &reading::drawing},
    {"align", &reading::align},
    {"details", &reading::details},
    {"annotations", &reading::annotations},
    {"flow", &reading::flow},
}};

// A key as a message quotes it: printable ASCII kept, other bytes as \xNN,
// at most 64 bytes.
std::string quoted(std::string_view key) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string q = "\"";
    for (std::size_t k = 0; k < key.size() && k < 64; ++k) {
        const auto c = static_cast<unsigned char>(key[k]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            q += static_cast<char>(c);
        } else {
            q += "\\x";
            q += hex[c >> 4];
            q += hex[c & 15];
        }
    }
    if (key.size() > 64) q += "...";
    return q + "\"";
}

bool options_read(const char* text, reading& out, std::string& problem) {
    const std::optional<json::value> v = json::parse(text, &problem);
    if (!v) return false;
    if (!v->is(json::value::kind::object)) {
        problem = "expected a JSON object, not " + std::string(json::kind_name(v->k));
        return false;
    }
    std::array<const json::value*, features.size()> given{};
    const json::value* basic = nullptr;
    for (const json::member& m : v->members) {
        const json::value** slot = nullptr;
        if (m.name == "basic") {
            slot = &basic;
        } else {
            for (std::size_t k = 0; k < features.size(); ++k)
                if (m.name == features[k].name) slot = &given[k];
        }
        if (!slot) {
            problem = "unknown key " + quoted(m.name);
            return false;
        }
        if (*slot) {
            problem = "repeated key " + quoted(m.name);
            return false;
        }
        if (!m.v.is(json::value::kind::boolean)) {
            problem = quoted(m.name) + " must be true or false, not " + std::string(json::kind_name(m.v.k));
            return false;
        }
        *slot = &m.v;
    }
    if (basic && basic->b) {
        for (std::size_t k = 0; k < features.size(); ++k) {
            if (given[k] && given[k]->b) {
                problem = "\"basic\":true cannot be combined with " + quoted(features[k].name) + ":true";
                return false;
            }
        }
        out = reading::basic();
        return true;
    }
    for (std::size_t k = 0; k < features.size(); ++k)
        if (given[k]) out.*features[k].field = given[k]->b;
    return true;
}

}  // namespace

bool options_parse(const char* text, reading& out, std::string& problem) {
    out = reading::all();
    problem.clear();
    if (!text) return true;
    try {
        if (options_read(text, out, problem)) return true;
    } catch (...) {
        problem = "out of memory";
    }
    out = reading::all();
    return false;
}

}  // namespace tessary
