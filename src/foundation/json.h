// A strict JSON reader (RFC 8259): the options of the _with functions are
// read with it, and the program and the tests read the library's reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::json {

struct member;

struct value {
    enum class kind { null, boolean, number, string, array, object };
    kind k = kind::null;
    bool b = false;
    double n = 0;
    std::string s;                 // a string (UTF-8), or a number's text
    std::vector<value> items;      // array elements
    std::vector<member> members;   // object members, in order

    // The first member named key, or null.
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
    for (const auto& m : members)
        if (m.name == key) return &m.v;
    return nullptr;
}

// "an object", "a string", ... for messages.
std::string_view kind_name(value::kind k);

// The value of a whole JSON text.  On failure none, with `problem` saying
// what is wrong and at which byte ("expected , or } at byte 9").  Nesting
// is bounded at 64 levels; may throw std::bad_alloc.
std::optional<value> parse(std::string_view text, std::string* problem = nullptr);

}  // namespace tessary::json
