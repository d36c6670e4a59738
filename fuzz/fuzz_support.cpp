#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fuzz {

namespace {
std::string in_folder() {
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
}
}  // namespace

const std::string& input_file(const std::uint8_t* data, std::size_t size) {
    static const std::string path = in_folder() + "/tessary-fuzz-" + std::to_string(getpid()) + ".pdf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

const std::string& scratch_file() {
    static const std::string path = in_folder() + "/tessary-fuzz-out-" + std::to_string(getpid()) + ".pdf";
    return path;
}

}  // namespace fuzz
