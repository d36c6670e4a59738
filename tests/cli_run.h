// Running the built tessary program from the tests.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace test {

struct cli_result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Wraps s in single quotes for the shell.
inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs a command line made of the words of args (quoted), with env (not
// quoted, e.g. "NO_COLOR=1") in front; captures both output streams.
inline cli_result run_words(const std::vector<std::string>& args, const std::string& env = "") {
    temp_dir t;
    std::string cmd = env.empty() ? "" : "env " + env + " ";
    for (const auto& a : args) cmd += shell_quote(a) + " ";
    cmd += "2>" + shell_quote((t.path() / "stderr").string());
    run_result r = run(cmd);
    return {r.status, r.out, read_file(t.path() / "stderr")};
}

// Runs the tessary program with the given arguments.
inline cli_result run_cli(std::vector<std::string> args, const std::string& env = "") {
    args.insert(args.begin(), TESSARY_CLI);
    return run_words(args, env);
}

}  // namespace test
