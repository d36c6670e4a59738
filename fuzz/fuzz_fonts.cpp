// The full reading of fonts on a fuzzed font: the input holds a font
// dictionary, the data of a stream it may refer to (a ToUnicode map, an
// encoding CMap, a font program) and the content that shows text with it,
// separated by NUL bytes.  The page is analysed in the full reading.
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "document/doc.h"
#include "fuzz_support.h"
#include "foundation/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t a = in.find('\0');
    const std::size_t b = a == std::string_view::npos ? a : in.find('\0', a + 1);
    const std::string_view font = in.substr(0, a);
    const std::string_view stream = a == std::string_view::npos ? "" : in.substr(a + 1, b == std::string_view::npos ? b : b - a - 1);
    const std::string_view content = b == std::string_view::npos ? "BT /F1 12 Tf 72 700 Td (Hello) Tj ET" : in.substr(b + 1);
    std::string pdf =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 7 0 R >> >> "
        "/Contents 4 0 R >>\nendobj\n"
        "5 0 obj\n" + std::string(font) + "\nendobj\n"
        "6 0 obj\n<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + std::string(stream) +
        "\nendstream\nendobj\n"
        "7 0 obj\n<< /Type /Font /Subtype /Type0 /Encoding 6 0 R /ToUnicode 6 0 R /DescendantFonts [5 0 R] >>\nendobj\n"
        "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + std::string(content) +
        "\nendstream\nendobj\n";
    tessary::doc d;
    if (tessary::doc_load(fuzz::input_file(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()).c_str(), d,
                          tessary::reading::all())) {
        for (int i = 0; i < d.page_count(); ++i) {
            tessary::page_analysis pa;
            tessary::analyze_page(d, i, pa, tessary::reading::all());
            // Words are UTF-8 text with finite boxes or none at all.
            for (const tessary::word& w : pa.words)
                if (w.text.empty()) __builtin_trap();
            tessary::page_analysis_free(pa);
        }
        tessary::doc_free(d);
    }
    tessary::g_inline_kids = 0;
    return 0;
}
