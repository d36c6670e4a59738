#include "support.h"

#include "cli_run.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace test {

fs::path source_dir() { return fs::path(TESSARY_SOURCE_DIR); }

fs::path fixture(std::string_view relative) { return source_dir() / "tests" / "fixtures" / relative; }

temp_dir::temp_dir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("tessary-test-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false for a name that already exists, so a directory made by
        // someone else is never adopted; the destructor deletes everything inside path_.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // The error_code form is used because a removal that fails must not throw out of a destructor.
    fs::remove_all(path_, ec);
}

fs::path temp_dir::write(std::string_view name, std::string_view bytes) const {
    fs::path p = path_ / name;
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// A file that cannot be opened gives an empty string, which read_ppm then turns into an empty
// image.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string zlib_compress(std::string_view data, int level) {
    // compressBound gives the worst case; compress2 overwrites cap with the length really used,
    // and the string is cut to it.
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    std::string out(cap, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(cap);
    return out;
}

std::int64_t pdf_builder::add(std::string body) {
    std::int64_t n = next_;
    add(n, std::move(body));
    return n;
}

void pdf_builder::add(std::int64_t num, std::string body) {
    objects_.push_back({num, std::move(body)});
    // Keeps next_ above every number used: after add(10, ...) the next automatic number is 11,
    // while adding a lower number leaves next_ alone.
    if (num >= next_) next_ = num + 1;
}

std::int64_t pdf_builder::add_stream(std::string dict_entries, std::string_view data) {
    // /Length counts the data alone, not the line break put before endstream.
    std::string body = "<< " + dict_entries + " /Length " + std::to_string(data.size()) +
                       " >>\nstream\n" + std::string(data) + "\nendstream";
    return add(std::move(body));
}

std::string pdf_builder::bytes() const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::pair<std::int64_t, std::size_t>> offsets;
    std::int64_t max_num = 0;
    for (const auto& o : objects_) {
        offsets.emplace_back(o.num, out.size());
        out += std::to_string(o.num) + " 0 obj\n" + o.body + "\nendobj\n";
        if (o.num > max_num) max_num = o.num;
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(max_num + 1) + "\n0000000000 65535 f \n";
    // Each number up to the highest gets a line of exactly 20 bytes, as the xref format requires.
    // With objects 1 and 3 only, number 2 is written as free with offset 0. When a number was
    // added twice, both bodies are in the file but the entry points to the first.
    for (std::int64_t n = 1; n <= max_num; ++n) {
        std::size_t off = 0;
        bool found = false;
        for (const auto& [num, o] : offsets)
            if (num == n && !found) off = o, found = true;
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 %c \n", off, found ? 'n' : 'f');
        out += line;
    }
    out += "trailer\n";
    // The default trailer names object 1 as the root, so the catalog must have that number unless
    // trailer_ is set, which replaces the whole dictionary.
    out += trailer_.empty() ? "<< /Size " + std::to_string(max_num + 1) + " /Root 1 0 R >>" : trailer_;
    out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Packs codes with the highest bit first, going on in the byte the previous call left unfinished.
// As the first code, put(256, 9) gives 0x80 and then a byte with one bit used; unused bits stay
// zero.
void code_packer::put(int code, int width) {
    for (int i = width - 1; i >= 0; --i) {
        if (nbits_ % 8 == 0) out_ += '\0';
        if ((code >> i) & 1) out_.back() = static_cast<char>(out_.back() | (0x80 >> (nbits_ % 8)));
        ++nbits_;
    }
}

std::string lzw_encode(const std::string& data, bool clear_when_full, bool end_code, int* clears, bool early) {
    // Early change widens once the next entry reaches the width's limit;
    // /EarlyChange 0 one entry later.
    const int later = early ? 0 : 1;
    // Codes 256 (clear) and 257 (end) are reserved, so table entries start at 258. "AAAA" becomes
    // 256, 65, 258, 65, 257: the second A adds entry 258 for "AA", which then covers the next two.
    code_packer p;
    std::map<std::pair<int, int>, int> table;
    int width = 9, next = 258;
    p.put(256, width);
    auto emit = [&](int code) {
        p.put(code, width);
    };
    int cur = -1;
    for (unsigned char c : data) {
        if (cur < 0) {
            cur = c;
            continue;
        }
        auto it = table.find({cur, c});
        if (it != table.end()) {
            cur = it->second;
            continue;
        }
        emit(cur);
        if (next < 4096) {
            table[{cur, c}] = next++;
            // From 9 bits, the width grows when next becomes 512 with early change, or 513 without
            // it, and it stops at 12.
            if (next == (1 << width) + later && width < 12) ++width;
        }
        // The clear code still goes out at 12 bits, before the width is reset. Without
        // clear_when_full the full table stays in use and no entries are added. The count in
        // clears leaves out the clear code at the start.
        if (next == 4096 && clear_when_full) {
            emit(256);
            if (clears) ++*clears;
            table.clear();
            width = 9;
            next = 258;
        }
        cur = c;
    }
    if (cur >= 0) {
        emit(cur);
        // The decoder adds an entry for this code too; keep the width in step.
        if (next < 4096 && ++next == (1 << width) + later && width < 12) ++width;
    }
    if (end_code) emit(257);
    return p.str();
}

std::string ascii_hex(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    // As unsigned char, a byte above 127 gives an index from 0 to 15 instead of a negative one.
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h + ">";
}

std::int64_t pdf_text::object(int num, const std::string& body) {
    // Taken before the append, so the result is where the object starts, as an xref_line entry
    // needs.
    const auto at = here();
    s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    return at;
}

std::string xref_line(std::int64_t offset, int gen, char type) {
    char line[32];
    std::snprintf(line, sizeof line, "%010lld %05d %c \n", static_cast<long long>(offset), gen, type);
    return line;
}

std::string simple_pdf(std::initializer_list<std::string_view> page_contents, std::string_view media_box) {
    pdf_builder b;
    const std::int64_t n = static_cast<std::int64_t>(page_contents.size());
    // 1 catalog, 2 pages, 3 font, then per page: page object, content.
    std::string kids;
    for (std::int64_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    // These three must be added in this order, since the references below name them by number.
    // Page i is object 4 + 2i and its content the number after it: two pages take 4, 5 and 6, 7.
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(n) + " >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::int64_t i = 0;
    for (std::string_view content : page_contents) {
        std::int64_t page_num = 4 + 2 * i;
        b.add(page_num, "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media_box) +
                            " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                            std::to_string(page_num + 1) + " 0 R >>");
        b.add(page_num + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                                std::string(content) + "\nendstream");
        ++i;
    }
    return b.bytes();
}

// Captures standard output only; a caller that wants standard error redirects it in the command,
// as run_words does. The status is the exit code, or -1 when the command was ended by a signal.
run_result run(const std::string& command) {
    run_result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> chunk;
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) r.out.append(chunk.data(), got);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool have_tool(std::string_view name) {
    return run("command -v " + std::string(name) + " >/dev/null 2>&1").status == 0;
}

word_bbox pdftotext_word(const std::string& pdf, const std::string& word) {
    const run_result r = run("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                        word + "</word>");
    std::smatch m;
    word_bbox w;
    if (!std::regex_search(r.out, m, re)) return w;
    w = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), true};
    return w;
}

ppm_image read_ppm(const fs::path& p) {
    const std::string f = read_file(p);
    ppm_image img;
    std::istringstream head(f);
    std::string magic;
    int maxval = 0;
    head >> magic >> img.w >> img.h >> maxval;
    if (magic != "P6" || maxval != 255 || !head || img.w <= 0 || img.h <= 0) return {};
    // Exactly one whitespace byte separates the header from the pixels, and the pixel data may
    // itself begin with a byte that looks like whitespace, so only one is skipped.
    img.rgb = f.substr(static_cast<std::size_t>(head.tellg()) + 1);
    if (img.rgb.size() != 3u * static_cast<std::size_t>(img.w) * static_cast<std::size_t>(img.h)) return {};
    return img;
}

ppm_image render_page(const temp_dir& t, const std::string& pdf, const std::string& stem, int dpi, int page,
                      std::string_view flags) {
    const fs::path prefix = t.path() / stem;
    std::error_code ec;
    // An image left by an earlier render with the same stem would otherwise be read as the result
    // when pdftoppm fails.
    fs::remove(prefix.string() + ".ppm", ec);
    // With -singlefile the output is named stem.ppm, without a page number. The flags are not
    // quoted, so they may hold several options.
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
        std::string(flags) + " -singlefile " + shell_quote(pdf) + " " + shell_quote(prefix.string()) + " 2>/dev/null");
    return read_ppm(prefix.string() + ".ppm");
}

std::size_t pixels_differing(const ppm_image& a, const ppm_image& b, int tolerance) {
    // SIZE_MAX rather than 0, so a missing image or a changed page size cannot pass for a match.
    if (a.empty() || b.empty() || a.w != b.w || a.h != b.h) return SIZE_MAX;
    std::size_t n = 0;
    for (std::size_t k = 0; k + 2 < a.rgb.size(); k += 3) {
        int most = 0;
        // A pixel counts once, by its largest channel difference, and only above the tolerance:
        // with tolerance 3, a difference of 3 is ignored and 4 counts.
        for (std::size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(static_cast<unsigned char>(a.rgb[k + c]) - static_cast<unsigned char>(b.rgb[k + c])));
        if (most > tolerance) ++n;
    }
    return n;
}

}  // namespace test
