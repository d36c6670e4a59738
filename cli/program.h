// What the subcommands of the program share: the exit statuses, the way
// problems are told, the summary line, and the record that describes a
// subcommand to the dispatcher in main.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "args.h"

namespace cli {

// Exit status as diff and cmp have it.
constexpr int exit_same = 0;
constexpr int exit_different = 1;
constexpr int exit_trouble = 2;

void put(FILE* f, std::string_view s);

// Says "tessary: PROBLEM" (when there is one) and the usage line on
// standard error; returns exit_trouble.
int usage(std::string_view line, std::string_view problem = {});

// Says "tessary: MESSAGE" on standard error ("unknown error" for an empty
// one); returns exit_trouble.
int trouble(std::string_view message);

// Returns status once standard output has reached its destination, else
// exit_trouble with the reason on standard error: a status of 0 or 1 must
// not claim a view that was never written.
int finish(int status);

// "identical", or how many differences on how many pages.
std::string summary(std::size_t n, const std::set<std::int64_t>& pages);
// The same of the changes a detailed view of the flow reading lists:
// "identical", "1 change on 1 page", "5 changes on 2 pages".
std::string change_summary(std::size_t n, std::size_t pages);

// A subcommand: its name, its usage line, its help text, the flags it
// accepts and what runs it once its arguments are read and its reading is
// chosen.  The help is printed as `help` (up to its own options), the
// options of the reading every subcommand shares, a blank line and
// `help_status`.
struct command {
    std::string_view name;
    std::string_view usage;
    std::string_view help;
    std::string_view help_status;
    flag_set accepts;
    int (*run)(const args& a);
};

extern const command inspect_command;
extern const command compare_command;
extern const command text_command;
extern const command visual_command;
extern const command batch_command;

}  // namespace cli
