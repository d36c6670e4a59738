// The visual report writes each page right after comparing it, from the
// content the comparison decoded.  Its files are the ones the report wrote
// when it compared everything first and decoded every shown page again:
// each file is reduced to a digest, recorded from that code on the same
// pairs.
//
// The pairs cover the pages of both documents, surplus pages either way
// (shown from the second or from the first document), rotated and offset
// boxes, pages without content, equal and changed pages, images and the
// real fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support.h"
#include "visual_support.h"

namespace {

struct pair_case {
    const char* name;
    std::string a, b;
    std::uint64_t digest;  // of the file the earlier code wrote
};

std::string fixture(const char* name) { return test::read_file(test::fixture(name)); }

std::string example(const char* name) { return test::read_file(test::source_dir() / "examples" / name); }

std::vector<pair_case> cases() {
    using test::page_spec;
    const std::string text = "BT /F1 12 Tf 72 700 Td (Quarterly report 2024) Tj 0 -14 Td (second line) Tj ET";
    const std::string changed = "BT /F1 12 Tf 72 700 Td (Quarterly rapport 2024) Tj 0 -14 Td (second line) Tj ET";
    const std::string image = "q 100 0 0 50 72 500 cm /Im1 Do Q " + text;
    const std::string three = test::pages_pdf({{text}, {changed}, {image}});
    const std::string five = test::pages_pdf({{text}, {text}, {image}, {changed, "[0 0 595 842]"}, {""}});
    const std::string turned = test::pages_pdf(
        {{text, "[0 0 612 792]", 90}, {changed, "[10 20 622 812]", 180}, {image, "[5 5 400 600]", 270}, {text}});
    return {
        {"three against five", three, five, 0xbbeccaefd5596714ULL},
        {"five against three", five, three, 0xa9432a283a0a40c9ULL},
        {"turned against three", turned, three, 0x92d5a58f885e51e4ULL},
        {"three against turned", three, turned, 0xe2384f4b9bcc2e81ULL},
        {"base against changed word", fixture("real/pair-base.pdf"), fixture("real/pair-changed-word.pdf"), 0xce879831a672c078ULL},
        {"base against added page", fixture("real/pair-base.pdf"), fixture("real/pair-added-page.pdf"), 0xa55e4165ffd1cffeULL},
        {"added page against base", fixture("real/pair-added-page.pdf"), fixture("real/pair-base.pdf"), 0x62818c6f7ea26c5bULL},
        {"base against rotated", fixture("real/pair-base.pdf"), fixture("real/pair-rotated.pdf"), 0x255eac18dabe04b7ULL},
        {"base against media box", fixture("real/pair-base.pdf"), fixture("real/pair-mediabox.pdf"), 0xfd3458d7c5234e70ULL},
        {"base against moved image", fixture("real/pair-base.pdf"), fixture("real/pair-moved-image.pdf"), 0xa46c5f52944a36e4ULL},
        {"base against restructured", fixture("real/pair-base.pdf"), fixture("real/pair-restructured.pdf"), 0xdb8ae71a19ab20c6ULL},
        {"fonts against object streams", fixture("real/fonts.pdf"), fixture("real/fonts-objstm.pdf"), 0x38f4003cffda477eULL},
        {"ghostscript against lzw", fixture("real/ghostscript.pdf"), fixture("real/lzw.pdf"), 0xcd63c5003a2ed312ULL},
        {"examples", example("before.pdf"), example("after.pdf"), 0x0737fe150037e2ceULL},
        {"examples reversed", example("after.pdf"), example("before.pdf"), 0xce2cdc062adea38dULL},
    };
}

TEST(PerfVisual, FilesAreTheOnesWrittenBeforePagesWereWrittenAsCompared) {
    for (const pair_case& c : cases()) {
        test::temp_dir t;
        const test::visual_run r = test::run_visual(t, c.a, c.b);
        ASSERT_EQ(r.ok, 1) << c.name << ": " << r.err;
        char t16[32];
        std::snprintf(t16, sizeof t16, "0x%016llxULL", static_cast<unsigned long long>(tessary::fnv1a64(r.pdf)));
        EXPECT_EQ(tessary::fnv1a64(r.pdf), c.digest) << c.name << " " << t16;
    }
}

}  // namespace
