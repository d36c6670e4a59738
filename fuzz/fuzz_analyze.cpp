// The content interpreter on fuzzed content: the input becomes the one
// content stream of a one-page document with two fonts, read in both
// readings.  The stream is also a form the page names (/X0), beside a form
// that draws itself and a text form without resources, and an image and a
// stencil mask: the content can draw them in any order and depth.
#include <string>

#include "analysis/analysis.h"
#include "document/doc.h"
#include "fuzz_support.h"
#include "interface/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    // Object num: a stream of dictionary entries `dict` holding data.
    auto stream = [](int num, const std::string& dict, const std::string& data) {
        return std::to_string(num) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream\nendobj\n";
    };
    std::string pdf =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
        "/XObject << /X0 4 0 R /X1 7 0 R /X2 8 0 R /Im 9 0 R /Mk 10 0 R >> "
        "/ColorSpace << /C0 [/Indexed /DeviceRGB 1 <00FF00FF0000>] >> >> /Contents 4 0 R >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /BaseFont /Times-Bold >>\nendobj\n"
        "6 0 obj\n<< /Type /Font /BaseFont /Symbol >>\nendobj\n" +
        stream(7, "/Type /XObject /Subtype /Form /Matrix [2 0 0 2 5 5] /Resources << /Font << /F1 6 0 R >> "
                  "/XObject << /X1 7 0 R /X2 8 0 R /X0 4 0 R >> >>",
               "BT /F1 9 Tf (loop) Tj ET /X1 Do /X2 Do") +
        stream(8, "/Type /XObject /Subtype /Form", "BT /F2 12 Tf (inner) Tj ET /Im Do /X0 Do") +
        stream(9, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /C0 /SMask 10 0 R",
               std::string("\0\1", 2)) +
        stream(10, "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0]", "\xAA") +
        stream(4, "/Type /XObject /Subtype /Form", content);
    tessary::doc d;
    if (tessary::doc_load(fuzz::input_file(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()).c_str(), d)) {
        for (int i = 0; i < d.page_count(); ++i) {
            // The forms also with the basic reading's fonts.
            tessary::reading basic_fonts = tessary::reading::all();
            basic_fonts.fonts = false;
            for (const tessary::reading& how : {tessary::reading::basic(), tessary::reading::all(), basic_fonts}) {
                tessary::page_analysis pa;
                tessary::analyze_page(d, i, pa, how);
                tessary::page_analysis_free(pa);
            }
        }
        tessary::doc_free(d);
    }
    tessary::g_inline_kids = 0;
    return 0;
}
