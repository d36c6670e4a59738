// The shared pieces of the subcommands: messages, exit statuses, summary.
#include "program.h"

#include <cerrno>
#include <cstring>

namespace cli {

// The count fwrite returns is not looked at: a failed write sets the stream's error flag, which
// finish tests for standard output.
void put(FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

int usage(std::string_view line, std::string_view problem) {
    // The precision bounds the output because a string_view need not end in a NUL.
    if (!problem.empty()) std::fprintf(stderr, "tessary: %.*s\n", static_cast<int>(problem.size()), problem.data());
    put(stderr, line);
    put(stderr, "\n");
    return exit_trouble;
}

int trouble(std::string_view message) {
    if (message.empty()) message = "unknown error";
    std::fprintf(stderr, "tessary: %.*s\n", static_cast<int>(message.size()), message.data());
    return exit_trouble;
}

int finish(int status) {
    // The flush brings out errors of text still buffered; ferror catches a write that failed
    // earlier, even when this flush succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tessary: cannot write to standard output: %s\n", std::strerror(errno));
        return exit_trouble;
    }
    return status;
}

std::string summary(std::size_t n, const std::set<std::int64_t>& pages) {
    if (n == 0) return "identical";
    const std::size_t m = pages.size();
    return std::to_string(n) + (n == 1 ? " difference on " : " differences on ") + std::to_string(m) +
           (m == 1 ? " page" : " pages");
}

}  // namespace cli
