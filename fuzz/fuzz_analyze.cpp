// The content interpreter on fuzzed content: the input becomes the one
// content stream of a one-page document with two fonts, read in both
// readings.
#include <string>

#include "analysis/analysis.h"
#include "document/doc.h"
#include "fuzz_support.h"
#include "interface/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    std::string pdf =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> "
        "/Contents 4 0 R >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /BaseFont /Times-Bold >>\nendobj\n"
        "6 0 obj\n<< /Type /Font /BaseFont /Symbol >>\nendobj\n"
        "4 0 obj\n<< /Length " + std::to_string(size) + " >>\nstream\n" + content +
        "\nendstream\nendobj\n";
    tessary::doc d;
    if (tessary::doc_load(fuzz::input_file(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()).c_str(), d)) {
        for (int i = 0; i < d.page_count(); ++i) {
            for (const tessary::reading& how : {tessary::reading::basic(), tessary::reading::all()}) {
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
