// threads: the throughput of calls from many threads, for the benchmark.
//
//   threads serial ROUNDS A1 B1 A2 B2 ...    one thread compares the pairs
//                                           in turn, ROUNDS times over
//   threads parallel ROUNDS A1 B1 A2 B2 ...  one thread per pair, all at
//                                           once, each comparing its pair
//                                           ROUNDS times
//
// Each comparison is tessary_text_with with the full reading (NULL
// options).  Both modes print the same line, the number of pairs and a
// hash of the reports in pair order, so a run of one can be checked
// against the other; the benchmark times the two (the rounds make the work
// long enough that starting the process does not count).  Exit status 2
// when a call fails, or when a pair's report differs between rounds.  It
// links the shared library, as a host program would.
#include <barrier>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tessary.h"

namespace {

struct job {
    const char* a;
    const char* b;
    std::string report;   // of the first round
    std::string problem;  // empty while every call gave that report
};

// One comparison of the pair; a failure, or a report unlike the one of the
// first round, is kept as the job's problem.
void run(job& j, bool first) {
    const char* r = tessary_text_with(j.a, j.b, nullptr);
    if (!r) {
        j.problem = tessary_last_error();
    } else if (first) {
        j.report = r;
    } else if (j.report != r) {
        j.problem = "the report differs between rounds";
    }
    tessary_cleanup();
}

// FNV-1a over the reports, each followed by a newline.
std::uint64_t hash(const std::vector<job>& jobs) {
    std::uint64_t h = 14695981039346656037ull;
    for (const job& j : jobs) {
        for (char c : j.report + "\n") {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    }
    return h;
}

int usage() {
    std::fprintf(stderr, "usage: threads serial|parallel ROUNDS A1 B1 [A2 B2 ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc % 2 != 1) return usage();
    const std::string_view mode = argv[1];
    if (mode != "serial" && mode != "parallel") return usage();
    char* end = nullptr;
    const long rounds = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || rounds < 1 || rounds > 1000) return usage();
    std::vector<job> jobs;
    for (int k = 3; k + 1 < argc; k += 2) jobs.push_back({argv[k], argv[k + 1], {}, {}});

    if (mode == "serial") {
        for (long r = 0; r < rounds; ++r)
            for (job& j : jobs) run(j, r == 0);
    } else {
        // Every thread waits at the barrier, so the comparisons start
        // together and the threads' start-up is not timed in turn.
        std::barrier start(static_cast<std::ptrdiff_t>(jobs.size()));
        std::vector<std::thread> threads;
        threads.reserve(jobs.size());
        for (job& j : jobs) {
            threads.emplace_back([&start, &j, rounds] {
                start.arrive_and_wait();
                for (long r = 0; r < rounds; ++r) run(j, r == 0);
            });
        }
        for (std::thread& t : threads) t.join();
    }

    for (const job& j : jobs) {
        if (!j.problem.empty()) {
            std::fprintf(stderr, "threads: %s / %s: %s\n", j.a, j.b, j.problem.c_str());
            return 2;
        }
    }
    std::printf("pairs %zu reports %016" PRIx64 "\n", jobs.size(), hash(jobs));
    return 0;
}
