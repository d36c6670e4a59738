// The content interpreter on fuzzed content: the input becomes the one
// content stream of a one-page document with two fonts, read in both
// readings.  The stream is also a form the page names (/X0), beside a form
// that draws itself and a text form without resources, and an image and a
// stencil mask: the content can draw them in any order and depth.  The
// page's resources name graphics states, colour spaces of every family, a
// pattern and a shading for the drawing's painter, whose records are also
// drawn again as the comparison does.
#include <string>

#include "analysis/analysis.h"
#include "analysis/paint.h"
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
        "/ColorSpace << /C0 [/Indexed /DeviceRGB 1 <00FF00FF0000>] /C1 [/Separation /Spot /DeviceCMYK 13 0 R] "
        "/C2 /Pattern /C3 [/ICCBased 14 0 R] /C4 [/Pattern /DeviceGray] /C5 [/Indexed /C0 0 <00>] >> "
        "/ExtGState << /G0 << /ca 0.5 /CA 0.25 /BM [/Multiply] /D [[3 2] 1] /LW 4 /SMask << /S /Luminosity /G 8 0 R >> >> "
        "/G1 << /SMask /None /BM /Normal >> >> /Pattern << /P0 11 0 R >> /Shading << /Sh0 12 0 R /Sh1 12 0 R >> >> "
        "/Contents 4 0 R >>\nendobj\n"
        "12 0 obj\n<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 13 0 R >>\nendobj\n"
        "13 0 obj\n<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /BaseFont /Times-Bold >>\nendobj\n"
        "6 0 obj\n<< /Type /Font /BaseFont /Symbol >>\nendobj\n" +
        stream(7, "/Type /XObject /Subtype /Form /Matrix [2 0 0 2 5 5] /Resources << /Font << /F1 6 0 R >> "
                  "/XObject << /X1 7 0 R /X2 8 0 R /X0 4 0 R >> >>",
               "BT /F1 9 Tf (loop) Tj ET /X1 Do /X2 Do") +
        stream(8, "/Type /XObject /Subtype /Form", "BT /F2 12 Tf (inner) Tj ET /Im Do /X0 Do") +
        stream(9, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /C0 /SMask 10 0 R",
               std::string("\0\1", 2)) +
        stream(10, "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0]", "\xAA") +
        stream(11, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
               "0 0 2 2 re f") +
        stream(14, "/N 3", "profile") + stream(4, "/Type /XObject /Subtype /Form", content);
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
            // The drawing's records, as a differing fingerprint draws them again.
            tessary::page_content c;
            tessary::page_content_get(d, i, c, tessary::reading::all());
            const auto records = tessary::page_paint_records(d, i, c, tessary::reading::all(), nullptr);
            if (!tessary::records_close(records, records)) __builtin_trap();
        }
        tessary::doc_free(d);
    }
    tessary::g_inline_kids = 0;
    return 0;
}
