// Writing the report file: replacement through a temporary file, the
// targets written directly, and the failures that must leave an existing
// file alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "interface/state.h"
#include "support.h"
#include "visual/visual.h"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// directory_iterator gives entries in no fixed order, so the names are sorted to be comparable
// with a literal list.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. stat
// follows links, so a link reports the mode of its target.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Makes the next report write stop halfway.
struct short_write {
    // The replacement passes on half the items and returns fwrite's lower count, which is how a
    // caller notices a short write. It needs no captures, so it converts to a plain function
    // pointer.
    short_write() {
        saved = g_report_write;
        g_report_write = [](const void* data, std::size_t size, std::size_t count, std::FILE* f) {
            return std::fwrite(data, size, count / 2, f);
        };
    }
    // Restoring in the destructor covers a test that returns early from a failed ASSERT, so later
    // tests get the earlier writer back.
    ~short_write() { g_report_write = saved; }
    decltype(g_report_write) saved;
};

// A folder nobody can create files in, also when the tests run as root
// (then it is made immutable); `usable` is false where neither works.
struct locked_dir {
    // Mode 0555 is enough for an ordinary user. Root ignores the permission bits, so the result is
    // probed by really creating a file, and only if that still works is the immutable flag tried.
    explicit locked_dir(const fs::path& p) : path(p) {
        fs::create_directory(path);
        ::chmod(path.c_str(), 0555);
        if (!writable()) {
            usable = true;
            return;
        }
        immutable = test::have_tool("chattr") &&
                    test::run("chattr +i '" + path.string() + "' 2>/dev/null").status == 0;
        usable = immutable && !writable();
    }
    // The immutable flag has to go first, since it also blocks the chmod. Both must be undone
    // before the enclosing temp_dir is removed, so a locked_dir is declared after it.
    ~locked_dir() {
        if (immutable) test::run("chattr -i '" + path.string() + "' 2>/dev/null");
        ::chmod(path.c_str(), 0755);
    }
    bool writable() const {
        const fs::path probe = path / "probe";
        std::FILE* f = std::fopen(probe.c_str(), "wb");
        if (!f) return false;
        std::fclose(f);
        ::unlink(probe.c_str());
        return true;
    }
    fs::path path;
    // Set only when chattr succeeded, which tells the destructor whether there is a flag to clear.
    bool immutable = false;
    bool usable = false;
};

}  // namespace

TEST(ReportFile, CreatesANewFileWithTheUsualMode) {
    test::temp_dir t;
    const fs::path out = t.path() / "out.pdf";
    ASSERT_EQ(write_report_file(out.c_str(), "%PDF-1.4\nbody"), 1) << g_err;
    EXPECT_EQ(test::read_file(out), "%PDF-1.4\nbody");
    // umask can only be read by setting it, so the second call puts the old value back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0644, the mode a plain fopen would give.
    EXPECT_EQ(mode_of(out), 0666 & ~mask);
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReportFile, ReplacesAnExistingFileKeepingItsMode) {
    test::temp_dir t;
    // The old text is longer than the new one, so writing over it without truncating would leave a
    // visible tail.
    const fs::path out = t.write("out.pdf", "an old and much longer report text");
    ::chmod(out.c_str(), 0640);
    ASSERT_EQ(write_report_file(out.c_str(), "new"), 1) << g_err;
    EXPECT_EQ(test::read_file(out), "new");
    EXPECT_EQ(mode_of(out), 0640);
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReportFile, ALinkKeepsPointingAtTheReplacedFile) {
    test::temp_dir t;
    const fs::path target = t.write("target.pdf", "old");
    const fs::path link = t.path() / "link.pdf";
    fs::create_symlink(target, link);
    ASSERT_EQ(write_report_file(link.c_str(), "new"), 1) << g_err;
    // Renaming a new file over the link's own path would turn the link into a regular file; the
    // link has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::read_file(target), "new");
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"link.pdf", "target.pdf"}));
}

TEST(ReportFile, ShortWriteLeavesTheOldFileAndNoTemporary) {
    test::temp_dir t;
    const fs::path out = t.write("out.pdf", "good old report");
    short_write seam;
    // With half of the items written the call must report failure, and the checks below show that
    // the partial data did not reach out.pdf or stay under another name.
    EXPECT_EQ(write_report_file(out.c_str(), std::string(10000, 'x')), 0);
    EXPECT_EQ(std::string(g_err), "write error on " + out.string());
    EXPECT_EQ(test::read_file(out), "good old report");
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReportFile, ShortWriteOfANewFileLeavesNothing) {
    test::temp_dir t;
    const fs::path out = t.path() / "out.pdf";
    short_write seam;
    EXPECT_EQ(write_report_file(out.c_str(), std::string(10000, 'x')), 0);
    // There was no old file to keep here, so the folder must end up empty: no partial report and
    // no temporary.
    EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(ReportFile, MissingFolderNamesThePathAndTheSystemError) {
    test::temp_dir t;
    const fs::path out = t.path() / "no such folder" / "out.pdf";
    EXPECT_EQ(write_report_file(out.c_str(), "x"), 0);
    EXPECT_EQ(std::string(g_err), "cannot open output file " + out.string() + ": " + std::strerror(ENOENT));
}

TEST(ReportFile, UnwritableFolderLeavesTheOldFile) {
    test::temp_dir t;
    const fs::path dir = t.path() / "locked";
    fs::create_directory(dir);
    const fs::path out = dir / "out.pdf";
    {
        // The old report has to be created before the lock is taken, since nothing can be created
        // in the folder afterwards.
        std::FILE* f = std::fopen(out.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("good old report", f);
        std::fclose(f);
    }
    locked_dir lock(dir);
    if (!lock.usable) GTEST_SKIP() << "skipped: no way to make a folder unwritable here";
    EXPECT_EQ(write_report_file(out.c_str(), "new"), 0);
    // Finding the text at position 0 checks only the start of the message, because the system
    // error after it can depend on how the folder was locked.
    EXPECT_EQ(std::string(g_err).rfind("cannot open output file " + out.string() + ": ", 0), 0u) << g_err;
    EXPECT_EQ(test::read_file(out), "good old report");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.pdf"});
}

TEST(ReportFile, AFolderIsNotATarget) {
    test::temp_dir t;
    EXPECT_EQ(write_report_file(t.path().c_str(), "x"), 0);
    EXPECT_EQ(std::string(g_err), "cannot open output file " + t.path().string() + ": " + std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(t.path()));
}

TEST(ReportFile, APipeIsWrittenDirectly) {
    test::temp_dir t;
    const fs::path fifo = t.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a pipe for writing blocks until someone opens it for reading, so the reader needs
    // its own thread. got may be looked at only after the join.
    std::thread reader([&] { got = test::read_file(fifo); });
    const int ok = write_report_file(fifo.c_str(), "through the pipe");
    reader.join();
    EXPECT_EQ(ok, 1) << g_err;
    EXPECT_EQ(got, "through the pipe");
    // A rename onto the path would have replaced the pipe with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"pipe"});
}
