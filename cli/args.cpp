// The argument parser of the subcommands.
//
// Format notes:
// - A flag with a value takes it as "--name=V" or as the next argument
//   "--name V", whatever that argument looks like ("--options -x" gives the
//   value "-x").  A short flag with a value also takes "-oV" and "-o=V".
// - "-" alone and anything not starting with "-" is a file.
#include "args.h"

#include <array>

#include "interface/options.h"

namespace cli {

namespace {

struct flag_spec {
    flag id;
    std::string_view long_name;   // "--json"
    std::string_view short_name;  // "-o", or empty
    bool takes_value;
};

constexpr std::array<flag_spec, 11> flag_table = {{
    {flag::help, "--help", "-h", false},
    {flag::json, "--json", "", false},
    {flag::basic, "--basic", "", false},
    {flag::options, "--options", "", true},
    {flag::content, "--content", "", true},
    {flag::output, "--output", "-o", true},
    {flag::context, "--context", "", true},
    {flag::pairs, "--pairs", "", true},
    {flag::jobs, "--jobs", "-j", true},
    {flag::visual, "--visual", "", true},
    {flag::json_errors, "--json-errors", "", false},
}};

// Where the value of a flag goes; null for a flag without one.
std::optional<std::string>* value_slot(flag f, args& a) {
    switch (f) {
        case flag::options: return &a.options;
        case flag::content: return &a.content;
        case flag::output: return &a.output;
        case flag::context: return &a.context;
        case flag::pairs: return &a.pairs;
        case flag::jobs: return &a.jobs;
        case flag::visual: return &a.visual;
        case flag::help:
        case flag::json:
        case flag::basic:
        case flag::json_errors: break;
    }
    return nullptr;
}

void set_switch(flag f, args& a) {
    switch (f) {
        case flag::help: a.help = true; break;
        case flag::json: a.json = true; break;
        case flag::basic: a.basic = true; break;
        case flag::json_errors: a.json_errors = true; break;
        case flag::options:
        case flag::content:
        case flag::output:
        case flag::context:
        case flag::pairs:
        case flag::jobs:
        case flag::visual: break;
    }
}

// How arg names a flag spelt `name`: not at all, the name alone, or the
// name with its value attached ("--name=V"; for a short name also "-nV").
enum class match { none, alone, attached };

match match_name(std::string_view arg, std::string_view name, bool is_short, bool takes_value) {
    if (name.empty() || arg.substr(0, name.size()) != name) return match::none;
    if (arg.size() == name.size()) return match::alone;
    if (!takes_value) return match::none;
    if (arg[name.size()] == '=' || is_short) return match::attached;
    return match::none;
}

}  // namespace

std::string parse_args(flag_set accepted, int argc, const char* const* argv, args& out) {
    out = args{};
    bool flags_done = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (flags_done || arg.size() < 2 || arg[0] != '-') {
            out.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            flags_done = true;
            continue;
        }
        bool known = false;
        for (const flag_spec& f : flag_table) {
            if (f.id != flag::help && !accepted.has(f.id)) continue;
            std::string_view name = f.long_name;
            match m = match_name(arg, name, false, f.takes_value);
            if (m == match::none) {
                name = f.short_name;
                m = match_name(arg, name, true, f.takes_value);
            }
            if (m == match::none) continue;
            known = true;
            std::optional<std::string>* slot = value_slot(f.id, out);
            if (!slot) {
                set_switch(f.id, out);
            } else if (m == match::attached) {
                // "-o=V" and "--name=V" drop the '='; "-oV" keeps all of V.
                std::string_view v = arg.substr(name.size());
                if (!v.empty() && v[0] == '=') v.remove_prefix(1);
                *slot = std::string(v);
            } else if (i + 1 < argc) {
                *slot = std::string(argv[++i]);
            } else {
                return "option " + std::string(name) + " needs a value";
            }
            break;
        }
        if (!known) return "unknown option " + std::string(arg);
    }
    return {};
}

std::string choose_reading(args& a) {
    if (a.basic && a.options) return "--basic and --options cannot be combined";
    if (a.basic) {
        a.how = tessary::reading::basic();
        return {};
    }
    std::string problem;
    if (!tessary::options_parse(a.options ? a.options->c_str() : nullptr, a.how, problem))
        return "invalid options: " + problem;
    return {};
}

const char* options_text(const args& a) {
    if (a.basic) return "{\"basic\":true}";
    return a.options ? a.options->c_str() : nullptr;
}

}  // namespace cli
