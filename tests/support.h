// Shared helpers of the test programs: temporary files, hand-built PDFs,
// zlib streams and external tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace test {

namespace fs = std::filesystem;

// The source tree (fixtures live under tests/fixtures).
fs::path source_dir();
fs::path fixture(std::string_view relative);

// A fresh directory under the system's temporary folder, removed with it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }
    // Writes bytes to name inside the directory and returns the full path.
    fs::path write(std::string_view name, std::string_view bytes) const;

private:
    fs::path path_;
};

std::string read_file(const fs::path& p);

// The ASCIIHexDecode form of s: two upper-case digits a byte, then ">".
std::string ascii_hex(std::string_view s);

// Packs codes most significant bit first; each code with its own width.
class code_packer {
public:
    void put(int code, int width);
    [[nodiscard]] const std::string& str() const { return out_; }

private:
    std::string out_;
    std::size_t nbits_ = 0;
};

// An LZW encoder of the variant LZWDecode reads: starts with a clear code,
// widens one code early (or, with early false, as /EarlyChange 0 has it),
// and when the table is full either emits a clear code or goes on with the
// full table.
std::string lzw_encode(const std::string& data, bool clear_when_full, bool end_code = true, int* clears = nullptr,
                       bool early = true);

// zlib-wrapped DEFLATE of data at the given level (0..9).
std::string zlib_compress(std::string_view data, int level = 6);

// A hand-built PDF.  Objects are given as their bodies (what stands
// between "N 0 obj" and "endobj"); the builder numbers them 1, 2, ... in
// order unless a number is given, and writes a classic cross-reference
// table and a trailer with /Root 1 0 R (or the given trailer text).
struct pdf_object {
    std::int64_t num;
    std::string body;
};

class pdf_builder {
public:
    // Adds an object with the next free number; returns the number.
    std::int64_t add(std::string body);
    // Adds an object under an explicit number (duplicates allowed).
    void add(std::int64_t num, std::string body);
    // A stream object: dictionary entries (without << >>) and raw data;
    // /Length is filled in.
    std::int64_t add_stream(std::string dict_entries, std::string_view data);
    // Replaces the trailer dictionary (default "<< /Size N /Root 1 0 R >>").
    void trailer(std::string t) { trailer_ = std::move(t); }
    // Appends raw bytes after the header, before the objects.
    [[nodiscard]] std::string bytes() const;

private:
    std::vector<pdf_object> objects_;
    std::int64_t next_ = 1;
    std::string trailer_;
};

// A file assembled part by part, each part knowing where it starts: for
// cross-reference sections written by hand.
struct pdf_text {
    std::string s = "%PDF-1.7\n";
    // Appends "num 0 obj ... endobj"; returns where it starts.
    std::int64_t object(int num, const std::string& body);
    [[nodiscard]] std::int64_t here() const { return static_cast<std::int64_t>(s.size()); }
};

// One classic cross-reference entry, "0000001234 00000 n \n".
std::string xref_line(std::int64_t offset, int gen, char type);

// A one-call document: catalog 1, pages 2, one page 3 per content string
// (with a Helvetica font F1 and the given media box), contents after.
std::string simple_pdf(std::initializer_list<std::string_view> page_contents,
                       std::string_view media_box = "[0 0 612 792]");

// Runs a shell command; returns its exit status and standard output.
struct run_result {
    int status = -1;
    std::string out;
};
run_result run(const std::string& command);

// True when the program is found on PATH.
bool have_tool(std::string_view name);

// One word's box from pdftotext -bbox, in points from the MediaBox's top
// left corner (found false where pdftotext shows no such word).
struct word_bbox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found = false;
};
word_bbox pdftotext_word(const std::string& pdf, const std::string& word);

// A page as pdftoppm renders it: RGB bytes, row by row from the top.
struct ppm_image {
    int w = 0, h = 0;
    std::string rgb;
    struct px {
        int r, g, b;
    };
    [[nodiscard]] px at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
    // A pixel of the marks' red; false outside the image.
    [[nodiscard]] bool red(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const px p = at(x, y);
        return p.r > 80 && p.r > p.g + 50 && p.r > p.b + 50;
    }
    [[nodiscard]] bool empty() const { return w <= 0 || h <= 0; }
};

// Reads a binary PPM ("P6", width, height, 255, then RGB bytes); empty
// when the file is no such image.
ppm_image read_ppm(const fs::path& p);

// Page `page` of pdf rendered by pdftoppm at `dpi` into t (as stem.ppm),
// with `flags` added (e.g. "-cropbox"); empty when it cannot be.
ppm_image render_page(const temp_dir& t, const std::string& pdf, const std::string& stem, int dpi, int page = 1,
                      std::string_view flags = "");

// How many pixels of a and b differ by more than `tolerance` in some
// channel; SIZE_MAX when the images differ in size or either is empty.
std::size_t pixels_differing(const ppm_image& a, const ppm_image& b, int tolerance = 0);

}  // namespace test
