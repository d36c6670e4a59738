// The arguments of a subcommand: one parser for all of them, driven by a table
// of the flags there are and the set of them each subcommand accepts.
//
// A flag is recognised only where its subcommand accepts it; anywhere else
// it is an unknown option, as a misspelt one is.  Arguments that are not
// flags are the files, in order; after "--" every argument is a file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reading.h"

namespace cli {

enum class flag : std::uint8_t { help, json, basic, options, content, output, context, pairs, jobs, visual, json_errors };

// A set of flags, one bit each.
class flag_set {
public:
    constexpr flag_set() = default;
    constexpr flag_set(std::initializer_list<flag> flags) {
        for (flag f : flags) bits_ |= bit(f);
    }
    [[nodiscard]] constexpr bool has(flag f) const { return (bits_ & bit(f)) != 0; }

private:
    static constexpr std::uint32_t bit(flag f) { return std::uint32_t{1} << static_cast<unsigned>(f); }
    std::uint32_t bits_ = 0;
};

// What the arguments of one subcommand say.  A flag given twice keeps its
// last value.
struct args {
    bool help = false;
    bool json = false;
    bool basic = false;
    std::optional<std::string> options;  // --options JSON, as given
    std::optional<std::string> content;  // inspect --content N, as given
    std::optional<std::string> output;   // visual -o OUT.pdf
    std::optional<std::string> context;  // compare/text --context N, as given
    std::optional<std::string> pairs;    // batch --pairs FILE
    std::optional<std::string> jobs;     // batch -j N, as given
    std::optional<std::string> visual;   // batch --visual DIR
    bool json_errors = false;            // inspect --json-errors
    std::vector<std::string> files;
    // The reading chosen by --basic and --options; set by choose_reading.
    tessary::reading how = tessary::reading::all();
};

// Reads argv[0..argc) as the arguments of a subcommand that accepts
// `accepted` (--help and -h are always accepted).  Returns the problem
// ("unknown option -x", "option -o needs a value") as a message, or an
// empty string when there is none; `out` then holds the arguments.  Stops
// at the first problem.
[[nodiscard]] std::string parse_args(flag_set accepted, int argc, const char* const* argv, args& out);

// Sets a.how from --basic and --options: the full reading when neither is
// given, the basic reading for --basic, what the options object says for
// --options.  Returns the problem, or an empty string: "invalid options:
// ..." for an object the library refuses, and a message when --basic and
// --options are both given.
[[nodiscard]] std::string choose_reading(args& a);

// The options text that gives the library the reading a chose: null for
// the full reading, {"basic":true} for --basic, else the text of --options.
// Valid as long as a is, and only once choose_reading has accepted a.
[[nodiscard]] const char* options_text(const args& a);

}  // namespace cli
