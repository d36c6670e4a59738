// The mutation corpus: every real fixture and every kept regression input
// cut short, with bytes flipped, and with /Length, /Prev, /N, /First,
// /Count and /Kids made huge, negative or circular.  Each mutant goes
// through the three exported functions against its original, in a child
// process, so that a crash, a hang or a leak is reported with the mutant's
// name and the child's peak memory can be measured.  Every call must end
// in a report or one of the messages a damaged file can earn; the JSON
// reports (and the program's inspect output) must parse strictly, and
// every visual report must pass qpdf --check with only finite numbers in
// what the writer wrote itself.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#if defined(TESSARY_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

#include <zlib.h>

#include "support.h"
#include "tessary.h"

namespace fs = std::filesystem;

namespace {

#if defined(TESSARY_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// A call on a few kilobytes may hold one 1 GiB decode area, one stream of
// at most 256 MiB and the program around them; it must never need more.
// (What a corpus run really reaches is printed; it is a few MiB.)  Under
// the sanitizers the shadow memory and the quarantine make the figure
// meaningless, so it is only printed there.
constexpr long memory_bound_kib = (1024L + 256 + 64) * 1024;

// Seconds one child may take for all its calls before it counts as hung.
constexpr unsigned child_seconds = sanitized ? 120 : 20;

struct mutant {
    std::string name;
    std::string bytes;
};

// ---------------------------------------------------------------- mutants

bool is_name_byte(unsigned char c) {
    return !(c <= ' ' || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == ')' ||
             c == '{' || c == '}' || c == '%');
}

bool is_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The number of the object whose header comes last before pos ("N G obj"),
// or 1 when there is none (a trailer before any object).
long long enclosing_object(std::string_view s, std::size_t pos) {
    for (std::size_t i = s.rfind("obj", pos); i != std::string_view::npos && i > 0; i = s.rfind("obj", i - 1)) {
        std::size_t j = i;
        auto skip_back = [&](bool (*cls)(unsigned char)) {
            std::size_t k = j;
            while (k > 0 && cls(static_cast<unsigned char>(s[k - 1]))) --k;
            const bool moved = k != j;
            j = k;
            return moved;
        };
        if (!skip_back(is_space) || !skip_back(is_digit) || !skip_back(is_space)) continue;
        const std::size_t end = j;
        if (!skip_back(is_digit)) continue;
        return std::atoll(std::string(s.substr(j, end - j)).c_str());
    }
    return 1;
}

// The value after a key at pos (just past the name): an array with its
// brackets, "N G R", or one number; [from, to) or from == to when none.
std::pair<std::size_t, std::size_t> value_extent(std::string_view s, std::size_t pos) {
    std::size_t p = pos;
    while (p < s.size() && is_space(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size()) return {p, p};
    if (s[p] == '[') {
        const std::size_t close = s.find(']', p);
        return {p, close == std::string_view::npos ? p : close + 1};
    }
    std::size_t q = p;
    if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
    while (q < s.size() && is_digit(static_cast<unsigned char>(s[q]))) ++q;
    if (q == p) return {p, p};
    // "N G R" counts as the whole value.
    std::size_t r = q;
    while (r < s.size() && is_space(static_cast<unsigned char>(s[r]))) ++r;
    std::size_t g = r;
    while (g < s.size() && is_digit(static_cast<unsigned char>(s[g]))) ++g;
    if (g > r) {
        std::size_t t = g;
        while (t < s.size() && is_space(static_cast<unsigned char>(s[t]))) ++t;
        if (t < s.size() && s[t] == 'R') return {p, t + 1};
    }
    return {p, q};
}

// The last startxref offset of the file, as written.
std::string last_startxref(std::string_view s) {
    const std::size_t k = s.rfind("startxref");
    if (k == std::string_view::npos) return "0";
    std::size_t p = k + 9;
    while (p < s.size() && is_space(static_cast<unsigned char>(s[p]))) ++p;
    std::size_t q = p;
    while (q < s.size() && is_digit(static_cast<unsigned char>(s[q]))) ++q;
    return q > p ? std::string(s.substr(p, q - p)) : "0";
}

enum class damage { huge, negative, circular };

// The value written in place of the key's value.  Circular values point
// back at the object that holds them (/Prev at the section it belongs to).
std::string damaged_value(std::string_view key, damage how, std::string_view old_value, long long own,
                          const std::string& startxref) {
    const bool array = key == "Kids";
    switch (how) {
        case damage::huge: return array ? "[99999999999999999999 0 R]" : "99999999999999999999";
        case damage::negative: return array ? "[-3 0 R]" : "-2147483649";
        case damage::circular:
            if (key == "Prev") return startxref;
            if (array) {
                // The node among its own kids, ahead of the real ones.
                std::string inner = old_value.size() >= 2 ? std::string(old_value.substr(1)) : "]";
                return "[" + std::to_string(own) + " 0 R " + inner;
            }
            return std::to_string(own) + " 0 R";
    }
    return std::string(old_value);
}

// Every value of /key in the file replaced.
std::string with_damaged_key(std::string_view s, std::string_view key, damage how) {
    const std::string startxref = last_startxref(s);
    const std::string name = "/" + std::string(key);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t k = s.find(name); k != std::string_view::npos; k = s.find(name, k + 1)) {
        const std::size_t after = k + name.size();
        if (after < s.size() && is_name_byte(static_cast<unsigned char>(s[after]))) continue;  // /Names, /Length1
        if (k < copied) continue;
        const auto [from, to] = value_extent(s, after);
        if (from == to) continue;
        out.append(s.substr(copied, from - copied));
        out += damaged_value(key, how, s.substr(from, to - from), enclosing_object(s, k), startxref);
        copied = to;
    }
    out.append(s.substr(copied));
    return out;
}

// Where the first stream's data starts and ends, or {0, 0}.
std::pair<std::size_t, std::size_t> first_stream(std::string_view s) {
    for (std::size_t k = s.find("stream"); k != std::string_view::npos; k = s.find("stream", k + 1)) {
        if (k >= 3 && s.substr(k - 3, 3) == "end") continue;
        std::size_t p = k + 6;
        if (p < s.size() && s[p] == '\r') ++p;
        if (p < s.size() && s[p] == '\n') ++p;
        if (p == k + 6) continue;
        const std::size_t end = s.find("endstream", p);
        if (end != std::string_view::npos && end > p + 1) return {p, end};
    }
    return {0, 0};
}

std::vector<mutant> mutants_of(const std::string& original) {
    std::vector<mutant> v;
    for (int percent : {10, 50, 90})
        v.push_back({"cut" + std::to_string(percent), original.substr(0, original.size() * static_cast<std::size_t>(percent) / 100)});
    if (const auto [from, to] = first_stream(original); to > from)
        v.push_back({"cut-in-stream", original.substr(0, from + (to - from) / 2)});

    // Byte flips from a fixed seed: the same mutants on every run.
    std::mt19937 rng(20261222u + static_cast<unsigned>(original.size()));
    for (int c = 0; c < 6; ++c) {
        std::string m = original;
        for (int k = 0; k < 12 && !m.empty(); ++k) {
            const std::size_t at = rng() % m.size();
            m[at] = static_cast<char>(static_cast<unsigned char>(m[at]) ^ (1u + rng() % 255u));
        }
        v.push_back({"flip" + std::to_string(c), std::move(m)});
    }

    const std::pair<damage, const char*> kinds[] = {
        {damage::huge, "huge"}, {damage::negative, "negative"}, {damage::circular, "circular"}};
    for (const char* key : {"Length", "Prev", "N", "First", "Count", "Kids"})
        for (const auto& [how, label] : kinds)
            v.push_back({std::string(key) + "-" + label, with_damaged_key(original, key, how)});

    // A mutant that changes nothing (the key is only inside a compressed
    // object stream) or repeats another is left out.
    std::vector<mutant> kept;
    std::set<std::string> seen = {original};
    for (mutant& m : v)
        if (seen.insert(m.bytes).second) kept.push_back(std::move(m));
    return kept;
}

// ---------------------------------------------------------------- runs

// Messages a damaged file may end a call with.  "out of memory" or
// "internal error" on a file of a few kilobytes is a fault.
bool expected_message(std::string_view m) {
    for (std::string_view p : {"empty file: ", "encrypted PDFs are not supported: ", "could not enumerate the pages of '",
                               "no pages to compare"})
        if (m.substr(0, p.size()) == p) return true;
    return false;
}

enum child_status : int { child_ok = 0, child_silent_failure = 3, child_leak = 4, child_bad_message = 5 };

// In the child: the four calls, their outputs written under `out` with
// the given stem; the child's exit status.
int run_calls(const std::string& original, const std::string& mutated, const fs::path& out) {
    int status = child_ok;
    // A report is kept as NAME.SUFFIX.report.json, a message as
    // NAME.SUFFIX.err; a visual report is its own file.
    auto keep = [&](bool ok, const char* json, const std::string& suffix) {
        if (ok && !json) return;
        const std::string text = ok ? json : tessary_last_error();
        if (!ok && text.empty()) status = child_silent_failure;
        if (!ok && !text.empty() && !expected_message(text)) {
            std::fprintf(stderr, "%s: unexpected message: %s\n", suffix.c_str(), text.c_str());
            status = child_bad_message;
        }
        const std::string path = out.string() + "." + suffix + (ok ? ".report.json" : ".err");
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    };
    const char* r = tessary_compare(original.c_str(), mutated.c_str());
    keep(r != nullptr, r, "compare");
    r = tessary_text(mutated.c_str(), original.c_str());
    keep(r != nullptr, r, "text");
    const std::string pdf0 = out.string() + ".visual0.pdf", pdf1 = out.string() + ".visual1.pdf";
    keep(tessary_visual(original.c_str(), mutated.c_str(), pdf0.c_str()) != 0, nullptr, "visual0");
    keep(tessary_visual(mutated.c_str(), original.c_str(), pdf1.c_str()) != 0, nullptr, "visual1");
    return status;
}

struct run_outcome {
    std::string fault;  // empty when the child ended well
    long peak_kib = 0;
};

// Runs body in a child process (with a time limit, and a leak check under
// the sanitizers) and reports how it ended and its peak memory.
template <class Body>
run_outcome run_child(Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {"fork failed", 0};
    if (pid == 0) {
        alarm(child_seconds);
        int status = body();
        tessary_cleanup();
#if defined(TESSARY_SANITIZED)
        if (__lsan_do_recoverable_leak_check() != 0) status = child_leak;
#endif
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {"wait failed", 0};
    run_outcome r;
    r.peak_kib = usage.ru_maxrss;
    if (WIFSIGNALED(status)) {
        r.fault = WTERMSIG(status) == SIGALRM ? "hung (no end within " + std::to_string(child_seconds) + " s)"
                                              : "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == child_silent_failure) {
        r.fault = "a call failed without a message";
    } else if (WEXITSTATUS(status) == child_leak) {
        r.fault = "memory leaked";
    } else if (WEXITSTATUS(status) == child_bad_message) {
        r.fault = "a call ended with an unexpected message";
    } else if (WEXITSTATUS(status) != 0) {
        r.fault = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return r;
}

// ---------------------------------------------------------------- checks

// Finds "\nnum 0 obj\n" (the writer starts every object on a new line).
std::string_view writer_object(std::string_view pdf, long long num) {
    const std::string head = "\n" + std::to_string(num) + " 0 obj\n";
    const std::size_t k = pdf.find(head);
    if (k == std::string_view::npos) return {};
    const std::size_t from = k + head.size();
    const std::size_t end = pdf.find("\nendobj\n", from);
    return pdf.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

// The numbers the writer wrote itself in one text: every token that
// starts like a number must be a plain finite decimal, and no token may
// spell a non-finite value.  Empty, or the first bad token.
std::string bad_number(std::string_view t) {
    std::size_t i = 0;
    auto delim = [](unsigned char c) { return is_space(c) || std::strchr("[]<>()/{}%", c) != nullptr; };
    while (i < t.size()) {
        if (delim(static_cast<unsigned char>(t[i]))) {
            if (t[i] == '/') {  // a name, not a number
                ++i;
                while (i < t.size() && !delim(static_cast<unsigned char>(t[i]))) ++i;
                continue;
            }
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && !delim(static_cast<unsigned char>(t[j]))) ++j;
        const std::string tok(t.substr(i, j - i));
        i = j;
        std::string lower = tok;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) return tok;
        const unsigned char c0 = static_cast<unsigned char>(tok[0]);
        if (!is_digit(c0) && c0 != '-' && c0 != '+' && c0 != '.') continue;
        bool ok = true, dot = false, digit = false;
        for (std::size_t k = 0; k < tok.size() && ok; ++k) {
            const char c = tok[k];
            if (is_digit(static_cast<unsigned char>(c)))
                digit = true;
            else if (c == '.' && !dot)
                dot = true;
            else if (!(k == 0 && (c == '-' || c == '+')))
                ok = false;
        }
        if (!ok || !digit || !std::isfinite(std::strtod(tok.c_str(), nullptr))) return tok;
    }
    return {};
}

// Checks the writer's own objects of a visual report: the page objects
// (3k), the form dictionaries (3k+1, up to their resources or data) and
// the overlays (3k+2, data included).
std::string visual_number_fault(const std::string& pdf) {
    const std::string_view pages = writer_object(pdf, 2);
    const std::size_t c = pages.find("/Count ");
    if (c == std::string_view::npos) return "no page tree node";
    const long long n = std::atoll(std::string(pages.substr(c + 7)).c_str());
    if (std::string b = bad_number(pages); !b.empty()) return "object 2: " + b;
    for (long long k = 1; k <= n; ++k) {
        for (long long num : {3 * k, 3 * k + 1, 3 * k + 2}) {
            std::string_view t = writer_object(pdf, num);
            if (t.empty()) return "object " + std::to_string(num) + " is missing";
            // A form's resources are the source's, copied: only what
            // comes before them is the writer's.
            if (num == 3 * k + 1) t = t.substr(0, std::min(t.find("stream\n"), t.find(" /Resources ")));
            if (std::string b = bad_number(t); !b.empty()) return "object " + std::to_string(num) + ": " + b;
        }
    }
    return {};
}

std::vector<fs::path> real_fixtures() {
    std::vector<fs::path> v;
    const fs::path src = test::source_dir();
    for (const fs::path& root : {src / "tests" / "fixtures", src / "examples", src / "tests" / "regressions"})
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".pdf") v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

std::string param_name(const testing::TestParamInfo<fs::path>& info) {
    std::string n = fs::relative(info.param, test::source_dir()).string();
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace

class Mutation : public testing::TestWithParam<fs::path> {};

TEST_P(Mutation, EveryCallEndsInAValidReportOrAMessage) {
    const fs::path original = GetParam();
    const std::string bytes = test::read_file(original);
    ASSERT_FALSE(bytes.empty()) << original;
    test::temp_dir dir;
    const fs::path outputs = dir.path() / "out";
    fs::create_directory(outputs);

    const std::vector<mutant> mutants = mutants_of(bytes);
    ASSERT_GE(mutants.size(), 10u) << "the fixture gives few mutants";
    long peak = 0;
    std::string peak_of;
    int visuals = 0;
    for (const mutant& m : mutants) {
        const fs::path file = dir.write(m.name + ".pdf", m.bytes);
        const run_outcome r = run_child([&] { return run_calls(original.string(), file.string(), outputs / m.name); });
        EXPECT_EQ(r.fault, "") << "mutant " << m.name << " of " << original;
        if (r.peak_kib > peak) peak = r.peak_kib, peak_of = m.name;
        if (!sanitized) EXPECT_LE(r.peak_kib, memory_bound_kib) << "mutant " << m.name;

#ifdef TESSARY_CLI
        // The program's inspect output is JSON too, whatever the file holds
        // (its load failures as JSON when asked for).
        const test::run_result ins = test::run(std::string(TESSARY_CLI) + " inspect --json-errors '" + file.string() + "' > '" +
                                               (outputs / (m.name + ".inspect.json")).string() + "' 2>/dev/null");
        EXPECT_TRUE(ins.status == 0 || ins.status == 2) << "inspect " << m.name << " ended with " << ins.status;
#endif
        for (int order = 0; order < 2; ++order) {
            const fs::path pdf = outputs / (m.name + ".visual" + std::to_string(order) + ".pdf");
            if (!fs::exists(pdf)) continue;
            ++visuals;
            EXPECT_EQ(visual_number_fault(test::read_file(pdf)), "") << pdf.filename();
        }
    }
    std::printf("%zu mutants of %s, %d visual reports; peak memory %ld KiB (%s)\n", mutants.size(),
                original.filename().c_str(), visuals, peak, peak_of.c_str());

    // The JSON reports, the inspect outputs and the messages, strictly;
    // the visual reports with qpdf --check.
    const char* python = "/usr/bin/python3";
    std::vector<std::string> skipped;
    if (access(python, X_OK) == 0) {
        const bool qpdf = test::have_tool("qpdf");
        if (!qpdf) skipped.push_back("qpdf not installed");
        const test::run_result py =
            test::run(std::string(python) + " " +
                      (test::source_dir() / "tests" / "mutation" / "check_outputs.py").string() + " '" +
                      outputs.string() + "'" + (qpdf ? " --qpdf" : "") + " 2>&1");
        EXPECT_EQ(py.status, 0) << py.out;
    } else {
        skipped.push_back("python3 not installed");
    }

    // A failing fixture leaves its mutants and their outputs where they can
    // be looked at.
    if (HasFailure()) {
        const fs::path keep = fs::path(TESSARY_BUILD_DIR) / "mutation-failures" / original.stem();
        std::error_code ec;
        fs::remove_all(keep, ec);
        fs::create_directories(keep.parent_path(), ec);
        fs::copy(dir.path(), keep, fs::copy_options::recursive, ec);
        std::printf("mutants and outputs kept in %s\n", keep.c_str());
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped: " << skipped.front();
}

INSTANTIATE_TEST_SUITE_P(RealFixtures, Mutation, testing::ValuesIn(real_fixtures()), param_name);

namespace {

// zlib data that inflates to `mib` MiB of zero bytes: one mebibyte of
// zeros compressed up to a sync point, repeated, then a final empty block
// and the Adler-32 of the whole.
std::string zeros_bomb(unsigned mib) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), chunk(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    deflate(&z, Z_SYNC_FLUSH);
    chunk.resize(chunk.size() - z.avail_out);
    deflateEnd(&z);
    std::string out = "\x78\xda";
    for (unsigned k = 0; k < mib; ++k) out += chunk;
    out += std::string("\x03\x00", 2);
    const std::uint64_t n = std::uint64_t{mib} << 20;
    const std::uint32_t adler = static_cast<std::uint32_t>((n % 65521) << 16 | 1);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(adler >> shift);
    return out;
}

}  // namespace

// The largest expansion a small file can ask for: an object stream of one
// MiB that inflates to 1 GiB.  Its tries grow four times at a time until
// the room passes 256 MiB, so the last one fills 640 MiB and fails; the
// call still ends in a report and stays within the bound.  (Under the
// sanitizers a 64 MiB stream, and the peak is only printed.)
TEST(MemoryBound, ObjectStreamOfAGibibyteOfZeros) {
    const unsigned mib = sanitized ? 64 : 1024;
    const std::string data = zeros_bomb(mib);
    ASSERT_EQ(data.substr(0, 2), "\x78\xda");
    const std::string body = "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R >>");
    b.add(body);
    test::temp_dir dir;
    const std::string bomb = dir.write("bomb.pdf", b.bytes()).string();
    const std::string fixed = (test::source_dir() / "fuzz" / "fixed.pdf").string();
    const run_outcome r = run_child([&] { return tessary_compare(bomb.c_str(), fixed.c_str()) ? 0 : 1; });
    EXPECT_EQ(r.fault, "");
    std::printf("peak memory %ld KiB for an object stream of %u MiB of zeros (%zu bytes)\n", r.peak_kib, mib, data.size());
    if (!sanitized) EXPECT_LE(r.peak_kib, memory_bound_kib);
}
