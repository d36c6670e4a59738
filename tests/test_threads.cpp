// Calls from many threads at once: every report, error text and visual
// file a thread gets is the one the same call gives on a single thread.
//
// The reference results are taken first, on the main thread alone; then
// eight threads compare the real fixture pairs at the same time, each in
// its own order, and every result is checked against the reference.  The
// library keeps its error text and report text per thread, so a fault
// there shows as a report or message of another pair; shared decoder state
// shows as a wrong report.  Built with the tsan preset, the same runs are
// where ThreadSanitizer looks for data races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "tessary.h"

namespace {

constexpr int thread_count = 8;
// Each thread goes through all pairs this many times, in a new order each
// time.
constexpr int rounds = 20;

// The options of the visual call: the text is parsed on every call, so the
// options reader runs on all threads too.  It asks for the full reading,
// as NULL does.
constexpr const char* visual_options = R"({"fonts":true})";

struct pair_case {
    const char* a;  // relative to the source tree
    const char* b;
    // What the compare report of the pair starts with, or, for a pair the
    // library refuses, the start of the error text.
    const char* starts;
};

const std::vector<pair_case>& pairs() {
    static const std::vector<pair_case> p = {
        {"examples/before.pdf", "examples/after.pdf", R"({"identical":false,"pages_compared":4,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-added-page.pdf",
         R"({"identical":false,"pages_compared":4,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-changed-word.pdf",
         R"({"identical":false,"pages_compared":3,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-linearized.pdf",
         R"({"identical":true,"pages_compared":3,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-mediabox.pdf",
         R"({"identical":false,"pages_compared":3,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-moved-image.pdf",
         R"({"identical":false,"pages_compared":3,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-restructured.pdf",
         R"({"identical":true,"pages_compared":3,)"},
        {"tests/fixtures/real/pair-base.pdf", "tests/fixtures/real/pair-rotated.pdf",
         R"({"identical":false,"pages_compared":3,)"},
        {"tests/fixtures/real/fonts.pdf", "tests/fixtures/real/fonts-incremental.pdf",
         R"({"identical":true,"pages_compared":2,)"},
        {"tests/fixtures/real/fonts.pdf", "tests/fixtures/real/fonts-linear.pdf",
         R"({"identical":true,"pages_compared":2,)"},
        {"tests/fixtures/real/fonts-objstm.pdf", "tests/fixtures/real/fonts-qdf.pdf",
         R"({"identical":true,"pages_compared":2,)"},
        {"tests/fixtures/real/ghostscript.pdf", "tests/fixtures/real/lzw.pdf",
         R"({"identical":false,"pages_compared":2,)"},
        {"tests/fixtures/real/fonts.pdf", "tests/fixtures/real/ghostscript.pdf",
         R"({"identical":false,"pages_compared":2,)"},
        {"tests/fixtures/real/fonts.pdf", "tests/fixtures/real/fonts-encrypted.pdf",
         "encrypted PDFs are not supported: "},
    };
    return p;
}

std::string path_of(const char* relative) { return (test::source_dir() / relative).string(); }

// A returned text copied at once (the library owns it), or "error: " and
// the thread's message when the call failed.
std::string taken(const char* text) {
    return text ? std::string(text) : "error: " + std::string(tessary_last_error());
}

// Everything one pair gives: the four calls' results and the bytes of the
// visual file (empty when the call failed).
struct results {
    std::string compare, text, compare_full, visual_status, visual_bytes;
    bool operator==(const results&) const = default;
};

results run_pair(const pair_case& c, const test::fs::path& out) {
    const std::string a = path_of(c.a), b = path_of(c.b), o = out.string();
    results r;
    r.compare = taken(tessary_compare(a.c_str(), b.c_str()));
    r.text = taken(tessary_text(a.c_str(), b.c_str()));
    const char* full = tessary_compare_with(a.c_str(), b.c_str(), nullptr);
    r.compare_full = taken(full);
    // The visual call leaves the report text alone: the text returned just
    // now still reads the same after it.
    const bool wrote = tessary_visual_with(a.c_str(), b.c_str(), o.c_str(), visual_options) == 1;
    r.visual_status = wrote ? "written" : "error: " + std::string(tessary_last_error());
    if (full && std::string(full) != r.compare_full) r.visual_status += " (and it changed the report text)";
    std::error_code ec;
    if (wrote) r.visual_bytes = test::read_file(out);
    test::fs::remove(out, ec);
    return r;
}

std::string describe(const pair_case& c, const results& got, const results& want) {
    std::string s = std::string(c.a) + " / " + c.b + ":";
    if (got.compare != want.compare) s += "\n  compare " + got.compare + "\n  wanted  " + want.compare;
    if (got.text != want.text) s += "\n  text " + got.text + "\n  wanted " + want.text;
    if (got.compare_full != want.compare_full)
        s += "\n  compare_with " + got.compare_full + "\n  wanted       " + want.compare_full;
    if (got.visual_status != want.visual_status)
        s += "\n  visual " + got.visual_status + "\n  wanted " + want.visual_status;
    else if (got.visual_bytes != want.visual_bytes)
        s += "\n  visual file of " + std::to_string(got.visual_bytes.size()) + " bytes, wanted " +
             std::to_string(want.visual_bytes.size()) + " bytes";
    return s;
}

TEST(Threads, ReportsAtOnceAreTheOnesOfOneThread) {
    test::temp_dir dir;
    const auto& cases = pairs();

    // The reference, on this thread alone; it must be what each pair gives
    // (no failures where a report is due), or the comparison below proves
    // little.
    std::vector<results> want;
    for (const pair_case& c : cases) {
        want.push_back(run_pair(c, dir.path() / "serial.pdf"));
        const results& w = want.back();
        const std::string& first = w.compare.starts_with("error: ") ? w.compare.substr(7) : w.compare;
        EXPECT_TRUE(first.starts_with(c.starts)) << c.a << " / " << c.b << ": " << w.compare;
        if (!w.compare.starts_with("error: ")) {
            EXPECT_EQ(w.visual_status, "written") << c.b;
            EXPECT_TRUE(w.visual_bytes.starts_with("%PDF-")) << c.b;
        }
    }

    // Eight threads at once, each with its own output file and its own
    // order of the pairs in every round; the first few mismatches of each
    // thread are kept for the message.
    std::vector<std::vector<std::string>> mismatches(thread_count);
    std::barrier start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::size_t> order(cases.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::mt19937 rng(static_cast<std::uint32_t>(1000 + t));
            const test::fs::path out = dir.path() / ("thread-" + std::to_string(t) + ".pdf");
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                std::shuffle(order.begin(), order.end(), rng);
                for (std::size_t k : order) {
                    const results got = run_pair(cases[k], out);
                    auto& m = mismatches[static_cast<std::size_t>(t)];
                    if (!(got == want[k]) && m.size() < 3) m.push_back(describe(cases[k], got, want[k]));
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();

    for (int t = 0; t < thread_count; ++t)
        for (const std::string& m : mismatches[static_cast<std::size_t>(t)]) ADD_FAILURE() << "thread " << t << ", " << m;
}

// Even threads fail on a file of their own that does not exist, after one
// successful report; odd threads fail too, then make many successful calls
// while the even threads keep reading their message and their report.  A
// shared error text would be emptied by the odd threads' calls, a shared
// report text replaced.
TEST(Threads, EachThreadKeepsItsOwnErrorAndReport) {
    test::temp_dir dir;
    const std::string a = path_of("tests/fixtures/real/pair-base.pdf");
    const std::string changed = path_of("tests/fixtures/real/pair-changed-word.pdf");
    const std::vector<std::string> others = {
        path_of("tests/fixtures/real/pair-added-page.pdf"), path_of("tests/fixtures/real/pair-rotated.pdf"),
        path_of("tests/fixtures/real/pair-mediabox.pdf")};

    struct thread_view {
        std::string message_after_failure;  // right after the failing call
        std::string message_while_others_ran;
        std::string message_at_end;
        std::string report_at_end;  // even threads: the report held all along
        std::string expected_report;
        bool message_pointer_kept = true;
        int successful_calls = 0;
    };
    std::vector<thread_view> views(thread_count);
    std::barrier phase(thread_count);
    std::atomic<int> odd_done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            thread_view& v = views[static_cast<std::size_t>(t)];
            const bool even = t % 2 == 0;
            const std::string missing = (dir.path() / ("missing-" + std::to_string(t) + ".pdf")).string();
            const char* const message = tessary_last_error();
            const char* report = nullptr;
            if (even) {
                report = tessary_compare(a.c_str(), changed.c_str());
                v.expected_report = report ? report : "";
            }
            // The failing call leaves the report text of the call before it.
            if (tessary_compare(missing.c_str(), a.c_str()) != nullptr) v.message_after_failure = "no failure";
            else v.message_after_failure = tessary_last_error();
            phase.arrive_and_wait();

            if (even) {
                // Until every odd thread is through its calls, and at least
                // once (they may all be through before this thread looks).
                do {
                    if (tessary_last_error() != message) v.message_pointer_kept = false;
                    if (v.message_while_others_ran.empty() || v.message_while_others_ran == v.message_after_failure)
                        v.message_while_others_ran = tessary_last_error();
                    std::this_thread::yield();
                } while (odd_done.load() < thread_count / 2);
            } else {
                for (int k = 0; k < 12; ++k) {
                    const std::string& b = others[static_cast<std::size_t>(k) % others.size()];
                    const char* r = k % 2 ? tessary_text(a.c_str(), b.c_str()) : tessary_compare(a.c_str(), b.c_str());
                    if (r && tessary_last_error()[0] == '\0') ++v.successful_calls;
                }
                v.message_while_others_ran = tessary_last_error();
                ++odd_done;
            }
            phase.arrive_and_wait();
            v.message_at_end = tessary_last_error();
            if (report) v.report_at_end = report;
        });
    }
    for (std::thread& th : threads) th.join();

    for (int t = 0; t < thread_count; ++t) {
        const thread_view& v = views[static_cast<std::size_t>(t)];
        const std::string own =
            "cannot open file: " + (dir.path() / ("missing-" + std::to_string(t) + ".pdf")).string();
        EXPECT_EQ(v.message_after_failure, own) << "thread " << t;
        if (t % 2 == 0) {
            EXPECT_EQ(v.message_while_others_ran, own) << "thread " << t;
            EXPECT_EQ(v.message_at_end, own) << "thread " << t;
            EXPECT_TRUE(v.message_pointer_kept) << "thread " << t;
            EXPECT_TRUE(v.expected_report.starts_with(R"({"identical":false,"pages_compared":3,)"))
                << "thread " << t << ": " << v.expected_report;
            EXPECT_EQ(v.report_at_end, v.expected_report) << "thread " << t;
        } else {
            EXPECT_EQ(v.successful_calls, 12) << "thread " << t;
            EXPECT_EQ(v.message_while_others_ran, "") << "thread " << t;
            EXPECT_EQ(v.message_at_end, "") << "thread " << t;
        }
    }
}

}  // namespace
