// tessary batch: many pairs compared at once, in threads of one process,
// with one line of JSON per pair on standard output in the order of the
// pairs, whatever order they finish in.
//
// The pairs come from two folders (every PDF of the first against the file
// of the same relative path in the second, the relative paths sorted) or
// from a list of "A<TAB>B" lines.  Each pair is compared by
// compare_files, the path tessary compare takes, and its report written by
// the same writer, so a line's report is the one compare --json prints for
// that pair.
//
// Format notes:
// - A line is written with one fwrite and flushed at once: a run that is
//   killed leaves whole lines behind, never half of one.  A finished pair
//   waits until every pair before it is written.
// - The workers take the next pair from an atomic index; what they found
//   goes into a slot of its own under one mutex, which also guards the
//   counts the progress line shows.  Nothing else is shared.
// - The progress line goes to standard error only when that is a terminal,
//   redrawn in place with a carriage return; it is cleared before each line
//   of output so that a terminal showing both stays readable.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "compare.h"
#include "pairs.h"
#include "program.h"
#include "report.h"
#include "tessary.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view usage_line =
    "usage: tessary batch [-j N] [--visual DIR] DIR_A DIR_B | --pairs FILE";

// More threads than this gain nothing on any machine there is, and each
// costs a stack.
constexpr std::size_t max_jobs = 1024;

enum class verdict { identical, different, only_a, only_b, error };

struct pair_job {
    std::string a, b;    // the two paths; the missing one empty for only_a / only_b
    // only_a or only_b when a side is missing; identical (the default) when
    // both are there to be compared.
    verdict one_side = verdict::identical;
    std::string visual;  // where a difference's visual report goes; empty for none
};

struct pair_result {
    verdict v = verdict::error;
    std::string line;  // the whole line, with its line feed
};

// Whether the name ends in ".pdf", in any case.
bool is_pdf_name(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".pdf";
}

// Whether a side's path holds something a comparison can be asked about:
// a file, or a directory (which then fails with its own message).  A pipe
// or a device would block or never end, so it counts as absent.
bool comparable(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && (fs::is_regular_file(st) || fs::is_directory(st));
}

// Adds the relative paths of the PDF files under root, walked recursively
// (symbolic links to files followed, to directories not, which keeps the
// walk finite).  Returns the problem, or an empty string.
std::string list_pdfs(const std::string& root, std::set<std::string>& out) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return root + ": not a directory";
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return root + ": " + ec.message();
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return root + ": " + ec.message();
        const fs::path& p = it->path();
        std::error_code kind;
        if (is_pdf_name(p) && it->is_regular_file(kind)) out.insert(p.lexically_relative(root).generic_string());
    }
    if (ec) return root + ": " + ec.message();
    return {};
}

// The pairs of two folders: the union of their relative paths, sorted.
std::string folder_pairs(const std::string& dir_a, const std::string& dir_b, const std::optional<std::string>& visual,
                         std::vector<pair_job>& out) {
    std::set<std::string> in_a, in_b;
    if (std::string problem = list_pdfs(dir_a, in_a); !problem.empty()) return problem;
    if (std::string problem = list_pdfs(dir_b, in_b); !problem.empty()) return problem;
    std::vector<std::string> all;
    std::set_union(in_a.begin(), in_a.end(), in_b.begin(), in_b.end(), std::back_inserter(all));
    for (const std::string& rel : all) {
        pair_job j;
        const fs::path a = fs::path(dir_a) / rel, b = fs::path(dir_b) / rel;
        // A PDF whose counterpart is there but is no PDF file (a folder of
        // that name) is compared, and fails saying so.
        const bool has_a = in_a.count(rel) != 0 || comparable(a);
        const bool has_b = in_b.count(rel) != 0 || comparable(b);
        if (has_a) j.a = a.string();
        if (has_b) j.b = b.string();
        if (!has_b) j.one_side = verdict::only_a;
        if (!has_a) j.one_side = verdict::only_b;
        if (visual) j.visual = (fs::path(*visual) / rel).string();
        out.push_back(std::move(j));
    }
    return {};
}

// The pairs of a list (see parse_pairs); "-" reads standard input.  A
// pair's visual report is named after its line number, which no other line
// has.
std::string listed_pairs(const std::string& file, const std::optional<std::string>& visual,
                         std::vector<pair_job>& out) {
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::error_code ec;
        if (fs::is_directory(file, ec)) return "is a directory: " + file;
        std::ifstream in(file, std::ios::binary);
        if (!in) return "cannot open file: " + file;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return "read error: " + file;
    }
    std::vector<listed_pair> pairs;
    if (const std::size_t bad = parse_pairs(text, pairs); bad != 0)
        return file + ":" + std::to_string(bad) + ": expected A<TAB>B";
    for (listed_pair& p : pairs) {
        pair_job j;
        j.a = std::move(p.a);
        j.b = std::move(p.b);
        if (visual) j.visual = (fs::path(*visual) / (std::to_string(p.line) + ".pdf")).string();
        out.push_back(std::move(j));
    }
    return {};
}

void append_string(std::string& out, std::string_view s) {
    out += '"';
    append_escaped(out, s);
    out += '"';
}

// The line of one pair: {"a":..,"b":..,"status":..} and the report, the
// visual report's path or the error.
pair_result compare_pair(const pair_job& j, const tessary::reading& how, const char* options) {
    pair_result r;
    std::string& line = r.line;
    line = "{\"a\":";
    if (j.one_side == verdict::only_b)
        line += "null";
    else
        append_string(line, j.a);
    line += ",\"b\":";
    if (j.one_side == verdict::only_a)
        line += "null";
    else
        append_string(line, j.b);
    if (j.one_side != verdict::identical) {
        r.v = j.one_side;
        line += j.one_side == verdict::only_a ? ",\"status\":\"only_a\"}\n" : ",\"status\":\"only_b\"}\n";
        return r;
    }
    outcome o = compare_files(j.a, j.b, how);
    std::string report;
    const bool reported = o.error.empty() && report_json_text(o, false, how, report, o.error);
    if (!reported) {
        line += ",\"status\":\"error\",\"error\":";
        append_string(line, o.error);
        line += "}\n";
        return r;
    }
    r.v = o.list.identical ? verdict::identical : verdict::different;
    tessary::diff_result_free(o.list);
    std::string visual_error;
    if (r.v == verdict::different && !j.visual.empty()) {
        std::error_code ec;
        fs::create_directories(fs::path(j.visual).parent_path(), ec);
        if (ec)
            visual_error = "cannot create the folder of " + j.visual + ": " + ec.message();
        else if (!tessary_visual_with(j.a.c_str(), j.b.c_str(), j.visual.c_str(), options))
            visual_error = tessary_last_error();
    }
    if (!visual_error.empty()) r.v = verdict::error;
    line += r.v == verdict::identical   ? ",\"status\":\"identical\""
            : r.v == verdict::different ? ",\"status\":\"different\""
                                        : ",\"status\":\"error\"";
    line += ",\"report\":";
    line += report;
    if (!visual_error.empty()) {
        line += ",\"error\":";
        append_string(line, "the visual report was not written: " + visual_error);
    } else if (r.v == verdict::different && !j.visual.empty()) {
        line += ",\"visual\":";
        append_string(line, j.visual);
    }
    line += "}\n";
    return r;
}

struct counts {
    std::size_t done = 0, identical = 0, different = 0, only_a = 0, only_b = 0, errors = 0;

    void add(verdict v) {
        ++done;
        switch (v) {
            case verdict::identical: ++identical; break;
            case verdict::different: ++different; break;
            case verdict::only_a: ++only_a; break;
            case verdict::only_b: ++only_b; break;
            case verdict::error: ++errors; break;
        }
    }
    [[nodiscard]] std::size_t differences() const { return different + only_a + only_b; }
};

// "12s", "3m05s" or "2h10m".
std::string duration(double seconds) {
    if (!(seconds >= 0) || seconds > 359999) return "?";
    const auto s = static_cast<long>(seconds + 0.5);
    char t[32];
    if (s < 60)
        std::snprintf(t, sizeof t, "%lds", s);
    else if (s < 3600)
        std::snprintf(t, sizeof t, "%ldm%02lds", s / 60, s % 60);
    else
        std::snprintf(t, sizeof t, "%ldh%02ldm", s / 3600, s / 60 % 60);
    return t;
}

// The progress line, drawn over the one before it.
void draw_progress(const counts& c, std::size_t total, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(c.done) / seconds : 0;
    const std::string left = c.done == total ? "0s" : rate > 0 ? duration(static_cast<double>(total - c.done) / rate) : "?";
    std::fprintf(stderr, "\r\033[K%zu/%zu pairs, %zu differences, %zu errors, %.1f pairs/s, %s left", c.done, total,
                 c.differences(), c.errors, rate, left.c_str());
}

// The number of -j: decimal digits, at least 1; nullopt otherwise.
std::optional<std::size_t> job_count(const args& a) {
    if (!a.jobs) {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : cores;
    }
    const std::string& v = *a.jobs;
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::stoul(v));
    if (n == 0) return std::nullopt;
    return std::min(n, max_jobs);
}

// What the workers and the writer share.
struct shared {
    std::atomic<std::size_t> next{0};  // the next pair a worker takes
    std::mutex m;
    std::condition_variable finished;
    std::vector<std::optional<pair_result>> results;  // guarded by m
    counts tally;                                     // guarded by m
};

void work(const std::vector<pair_job>& jobs, const tessary::reading& how, const char* options, shared& s) {
    for (;;) {
        const std::size_t i = s.next.fetch_add(1);
        if (i >= jobs.size()) return;
        pair_result r;
        try {
            r = compare_pair(jobs[i], how, options);
        } catch (...) {  // memory ran out while the line was made
            r = pair_result{verdict::error, {}};
            try {
                r.line = "{\"a\":null,\"b\":null,\"status\":\"error\",\"error\":\"out of memory\"}\n";
            } catch (...) {
            }
        }
        {
            const std::lock_guard<std::mutex> lock(s.m);
            s.tally.add(r.v);
            s.results[i] = std::move(r);
        }
        s.finished.notify_one();
    }
}

// The pairs the arguments name: from --pairs or from the two folders.
// Returns the problem, or an empty string.
std::string jobs_of(const args& a, std::vector<pair_job>& jobs) {
    try {
        return a.pairs ? listed_pairs(*a.pairs, a.visual, jobs) : folder_pairs(a.files[0], a.files[1], a.visual, jobs);
    } catch (const std::exception& e) {
        return e.what();
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes each pair's line as soon as it and every pair before it are done,
// with the progress line on a terminal.  Returns whether every line
// reached standard output; when one does not, the workers are told to
// stop after their pair.
bool write_lines(shared& s, std::size_t total, bool progress, std::chrono::steady_clock::time_point start) {
    std::size_t out = 0;
    double drawn = -1;
    counts seen;
    while (out < total) {
        std::vector<pair_result> ready;
        {
            std::unique_lock<std::mutex> lock(s.m);
            s.finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return s.results[out].has_value(); });
            for (; out < total && s.results[out]; ++out) {
                ready.push_back(std::move(*s.results[out]));
                s.results[out].reset();
            }
            seen = s.tally;
        }
        if (progress && !ready.empty()) {
            put(stderr, "\r\033[K");
            drawn = -1;
        }
        bool written = true;
        for (const pair_result& r : ready) {
            if (std::fwrite(r.line.data(), 1, r.line.size(), stdout) != r.line.size() || std::fflush(stdout) != 0)
                written = false;
        }
        if (!written) {
            // Nothing more can be shown: the workers stop after their pair.
            s.next.store(total);
            return false;
        }
        const double now = seconds_since(start);
        if (progress && (drawn < 0 || now - drawn >= 0.1)) {
            draw_progress(seen, total, now);
            drawn = now;
        }
    }
    return true;
}

// The last line: {"summary":{"pairs":N,...}}.
std::string summary_line(const counts& c, std::size_t pairs) {
    std::string line = "{\"summary\":{\"pairs\":";
    append_int(line, static_cast<std::int64_t>(pairs));
    const std::pair<const char*, std::size_t> members[] = {
        {"identical", c.identical}, {"different", c.different}, {"only_a", c.only_a},
        {"only_b", c.only_b},       {"errors", c.errors},
    };
    for (const auto& [name, n] : members) {
        line += ",\"";
        line += name;
        line += "\":";
        append_int(line, static_cast<std::int64_t>(n));
    }
    line += "}}\n";
    return line;
}

int run(const args& a) {
    if (a.pairs ? !a.files.empty() : a.files.size() != 2)
        return usage(usage_line, a.pairs ? "--pairs takes no folders" : "two folders or --pairs FILE are needed");
    const std::optional<std::size_t> wanted = job_count(a);
    if (!wanted) return usage(usage_line, "-j needs a number of threads, at least 1");
    if (a.visual && a.visual->empty()) return usage(usage_line, "--visual needs a folder");

    std::vector<pair_job> jobs;
    if (const std::string problem = jobs_of(a, jobs); !problem.empty()) return trouble(problem);

    const char* options = options_text(a);
    shared s;
    s.results.resize(jobs.size());
    const bool progress = isatty(STDERR_FILENO) != 0;
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::jthread> workers;
    const std::size_t threads = std::min(*wanted, std::max<std::size_t>(jobs.size(), 1));
    try {
        for (std::size_t k = 0; k < threads; ++k) workers.emplace_back([&] { work(jobs, a.how, options, s); });
    } catch (const std::system_error&) {
        // As many as could be started do the work.
        if (workers.empty()) return trouble("cannot start a thread");
    }

    const bool written = write_lines(s, jobs.size(), progress, start);
    for (std::jthread& w : workers) w.join();
    if (!written) return finish(exit_trouble);

    const counts c = s.tally;
    if (progress) {
        draw_progress(c, jobs.size(), seconds_since(start));
        put(stderr, "\n");
    }
    put(stdout, summary_line(c, jobs.size()));
    return finish(c.errors > 0 ? exit_trouble : c.differences() > 0 ? exit_different : exit_same);
}

}  // namespace

const command batch_command = {
    "batch",
    usage_line,
    "usage: tessary batch [-j N] [--visual DIR] DIR_A DIR_B\n"
    "       tessary batch [-j N] [--visual DIR] --pairs FILE\n"
    "\n"
    "Compares every PDF file under DIR_A with the file of the same relative\n"
    "path under DIR_B, or each pair of a list, N pairs at once, and prints one\n"
    "line of JSON per pair, in the order of the pairs (the relative paths\n"
    "sorted, or the order of the list) whatever order they finish in:\n"
    "  {\"a\":A,\"b\":B,\"status\":\"identical\"|\"different\",\"report\":REPORT}\n"
    "  {\"a\":A,\"b\":B,\"status\":\"error\",\"error\":MESSAGE}\n"
    "  {\"a\":A,\"b\":null,\"status\":\"only_a\"}   (or \"a\":null, \"only_b\")\n"
    "REPORT is the report of tessary compare --json.  A file on one side only\n"
    "counts as a difference.  The last line is\n"
    "  {\"summary\":{\"pairs\":N,\"identical\":N,\"different\":N,\"only_a\":N,\n"
    "   \"only_b\":N,\"errors\":N}}\n"
    "Each line is written whole as soon as the pairs before it are done.  When\n"
    "standard error is a terminal it shows the progress.\n"
    "\n"
    "  -j, --jobs N          compare N pairs at once (default: the number of\n"
    "                        cores)\n"
    "  --pairs FILE          the pairs, one \"A<TAB>B\" per line (- reads\n"
    "                        standard input)\n"
    "  --visual DIR          write each differing pair's visual report under\n"
    "                        DIR: DIR/sub/x.pdf for the folders' sub/x.pdf,\n"
    "                        DIR/L.pdf for line L of the list; the pair's\n"
    "                        line then says \"visual\":PATH\n",
    "Exit status: 0 all identical, 1 any different or on one side only, 2 any\n"
    "error (a pair that fails, a visual report not written) or trouble.\n",
    {flag::basic, flag::options, flag::pairs, flag::jobs, flag::visual},
    run,
};

}  // namespace cli
