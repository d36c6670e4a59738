// Writing the finished report to its file.
//
// A regular file is never written in place: the report goes to a new file
// in the same folder, which is renamed over the old one only once every
// byte has arrived.  A failure therefore leaves the old file (or no file)
// and removes the new one.  Targets that cannot be replaced that way — a
// pipe, a terminal, a device — are written directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/error.h"
#include "visual/visual.h"

namespace tessary {

std::size_t (*g_report_write)(const void* data, std::size_t size, std::size_t count, std::FILE* f) =
    [](const void* data, std::size_t size, std::size_t count, std::FILE* f) {
        return std::fwrite(data, size, count, f);
    };

namespace {

// Removes the temporary file unless it has been renamed into place.
struct temp_guard {
    std::string name;
    bool done = false;
    ~temp_guard() {
        if (!done && !name.empty()) ::unlink(name.c_str());
    }
};

void open_failed(const char* out_path, int err) {
    set_error("cannot open output file %s: %s", out_path, std::strerror(err));
}

// Writes every byte through the seam and closes f; false when any byte
// is missing or the close fails.
bool write_and_close(std::FILE* f, std::string_view bytes) {
    const std::size_t put = bytes.empty() ? 0 : g_report_write(bytes.data(), 1, bytes.size(), f);
    const bool whole = put == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return whole && closed;
}

int write_direct(const char* out_path, std::string_view bytes) {
    std::FILE* f = std::fopen(out_path, "wb");
    if (!f) {
        open_failed(out_path, errno);
        return 0;
    }
    if (!write_and_close(f, bytes)) {
        set_error("write error on %s", out_path);
        return 0;
    }
    return 1;
}

// The creation mode a newly created file would get.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

const char* output_is_input(const char* out_path, const char* path_a, const char* path_b) {
    struct stat out;
    if (!out_path || stat(out_path, &out) != 0) return nullptr;
    for (const char* input : {path_a, path_b}) {
        struct stat in;
        if (input && stat(input, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return input;
    }
    return nullptr;
}

int write_report_file(const char* out_path, std::string_view bytes) {
    std::string target = out_path;
    struct stat st {};
    bool existed = false;
    if (::stat(out_path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return write_direct(out_path, bytes);
        existed = true;
        // A link to a file: replace the file it names, not the link.
        struct stat lst {};
        if (::lstat(out_path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(out_path, resolved)) return write_direct(out_path, bytes);
            target = resolved;
        }
    } else if (errno != ENOENT) {
        return write_direct(out_path, bytes);
    } else {
        struct stat lst {};
        if (::lstat(out_path, &lst) == 0) return write_direct(out_path, bytes);  // a dangling link
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return write_direct(out_path, bytes);

    temp_guard tmp;
    tmp.name = folder + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(tmp.name.data());
    if (fd < 0) {
        const int err = errno;
        tmp.name.clear();
        open_failed(out_path, err);
        return 0;
    }
    ::fchmod(fd, existed ? (st.st_mode & 07777) : new_file_mode());
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        open_failed(out_path, err);
        return 0;
    }
    if (!write_and_close(f, bytes) || ::rename(tmp.name.c_str(), target.c_str()) != 0) {
        set_error("write error on %s", out_path);
        return 0;
    }
    tmp.done = true;
    return 1;
}

}  // namespace tessary
