// floor: the least work any page-by-page comparer of two PDF files must do
// — read both files and inflate every page content stream — done with
// zlib, as the benchmark's lower bound.
//
//   floor index A.pdf B.pdf > LIST   where the content streams lie, taken
//                                    from the library's own object index
//   floor run A.pdf B.pdf LIST       reads both files and inflates the
//                                    streams of LIST (the timed part)
//
// `run` prints the decoded bytes in all and the largest page's share.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/doc.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: floor index A.pdf B.pdf > LIST | floor run A.pdf B.pdf LIST\n");
    return 2;
}

// One line per content stream: file (0 or 1), page index, data start, data end.
int index(const char* const paths[2]) {
    for (int f = 0; f < 2; ++f) {
        tessary::doc d;
        if (!tessary::doc_load(paths[f], d)) {
            std::fprintf(stderr, "floor: cannot load %s\n", paths[f]);
            return 2;
        }
        for (int p = 0; p < d.page_count(); ++p) {
            for (std::int64_t ref : d.pages[static_cast<std::size_t>(p)].content_refs) {
                const tessary::obj_entry* e = tessary::objvec_find(d.objs, ref);
                if (e && e->is_stream)
                    std::printf("%d %d %lld %lld\n", f, p, static_cast<long long>(e->data_start),
                                static_cast<long long>(e->data_end));
            }
        }
        tessary::doc_free(d);
    }
    return 0;
}

bool read_file(const char* path, std::vector<unsigned char>& out) {
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp) return false;
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    const bool ok = std::fread(out.data(), 1, out.size(), fp) == out.size();
    std::fclose(fp);
    return ok;
}

int run(const char* const paths[2], const char* list) {
    std::vector<unsigned char> file[2];
    for (int f = 0; f < 2; ++f)
        if (!read_file(paths[f], file[f])) {
            std::fprintf(stderr, "floor: cannot read %s\n", paths[f]);
            return 2;
        }
    std::FILE* fp = std::fopen(list, "r");
    if (!fp) return usage();

    std::vector<unsigned char> out(1 << 16);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 2;
    unsigned long long total = 0, page_bytes = 0, largest = 0;
    int f, p, last_f = -1, last_p = -1;
    long long start, end;
    while (std::fscanf(fp, "%d %d %lld %lld", &f, &p, &start, &end) == 4) {
        if (f < 0 || f > 1 || start < 0 || end < start || static_cast<std::size_t>(end) > file[f].size()) continue;
        if (f != last_f || p != last_p) page_bytes = 0;
        last_f = f;
        last_p = p;
        inflateReset(&z);
        z.next_in = file[f].data() + start;
        z.avail_in = static_cast<uInt>(end - start);
        std::size_t have = 0;
        for (;;) {
            if (have == out.size()) out.resize(out.size() * 2);
            z.next_out = out.data() + have;
            z.avail_out = static_cast<uInt>(out.size() - have);
            const int rc = inflate(&z, Z_NO_FLUSH);
            have = out.size() - z.avail_out;
            if (rc != Z_OK || (z.avail_out != 0 && z.avail_in == 0)) break;
        }
        total += have;
        page_bytes += have;
        if (page_bytes > largest) largest = page_bytes;
    }
    inflateEnd(&z);
    std::fclose(fp);
    std::printf("decoded %llu largest_page %llu\n", total, largest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "index") == 0) return index(argv + 2);
    if (argc == 5 && std::strcmp(argv[1], "run") == 0) return run(argv + 2, argv[4]);
    return usage();
}
