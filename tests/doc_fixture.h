// Test helpers for the document loader: a file written to a temporary
// directory and loaded, and files assembled from parts with offsets.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "support.h"

namespace test {

// Loads bytes from a temporary file; the document is released on scope exit.
struct loaded {
    temp_dir dir;
    std::string path;
    tessary::doc d;
    int ok = 0;
    explicit loaded(std::string_view bytes, const tessary::reading& how = {})
        : path(dir.write("t.pdf", bytes).string()) {
        ok = tessary::doc_load(path.c_str(), d, how);
    }
    ~loaded() { tessary::doc_free(d); }
    loaded(const loaded&) = delete;
    loaded& operator=(const loaded&) = delete;
};

// Stands for the offset of part k in assemble(), written with ten digits so
// that filling it in moves nothing.
inline std::string ref(int k) {
    char t[16];
    std::snprintf(t, sizeof t, "\x01%09d", k);
    return t;
}

// Joins the parts in order and fills in every ref().
inline std::string assemble(const std::vector<std::string>& parts) {
    std::vector<std::size_t> offs;
    std::string s;
    for (const auto& p : parts) {
        offs.push_back(s.size());
        s += p;
    }
    for (std::size_t i = 0; (i = s.find('\x01', i)) != std::string::npos;) {
        const int k = std::stoi(s.substr(i + 1, 9));
        char v[16];
        std::snprintf(v, sizeof v, "%010zu", offs.at(static_cast<std::size_t>(k)));
        s.replace(i, 10, v);
    }
    return s;
}

}  // namespace test
