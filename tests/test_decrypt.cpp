// Encrypted documents in the full reading: files qpdf encrypts with the
// empty user password at every revision compare as their plain originals;
// a user password, and encryption the library does not support, are
// refused by name; the visual report is written decrypted; a stream's own
// /Crypt filter and encrypted strings are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "support.h"
#include "tessary.h"

namespace {

std::string taken(const char* text) { return text ? std::string(text) : "error: " + std::string(tessary_last_error()); }

std::string compare_full(const std::string& a, const std::string& b) {
    return taken(tessary_compare_with(a.c_str(), b.c_str(), nullptr));
}
std::string text_full(const std::string& a, const std::string& b) {
    return taken(tessary_text_with(a.c_str(), b.c_str(), nullptr));
}

// The qpdf arguments of each encryption it writes with an empty user
// password, by revision.
struct encryption {
    const char* name;
    const char* args;
};
constexpr encryption encryptions[] = {
    {"R2 RC4 40", "40"},
    {"R3 RC4 128", "128 --use-aes=n"},
    {"R4 AES 128", "128 --use-aes=y"},
    {"R4 AES 128, metadata in clear", "128 --use-aes=y --cleartext-metadata"},
    {"R5 AES 256", "256 --force-R5"},
    {"R6 AES 256", "256"},
};

// Encrypts source into out with qpdf; false when qpdf fails.
bool encrypt(const std::string& source, const std::string& out, const std::string& args, bool object_streams,
             const char* user = "") {
    const std::string cmd = std::string("qpdf --allow-weak-crypto --object-streams=") +
                            (object_streams ? "generate" : "disable") + " --encrypt '" + user + "' owner " + args +
                            " -- " + test::shell_quote(source) + " " + test::shell_quote(out) + " 2>&1";
    return test::run(cmd).status == 0;
}

}  // namespace

// Every revision, with and without object streams, of documents from
// several producers: the same report as the plain file, in both directions
// of a comparison with a changed copy; the basic reading refuses each.
TEST(Decrypt, QpdfEncryptionsReadAsThePlainFile) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    struct source {
        const char* base;
        const char* changed;
    };
    const source sources[] = {
        {"real/fonts.pdf", "real/fonts-qdf.pdf"},
        {"real/pair-base.pdf", "real/pair-changed-word.pdf"},
        {"producers/libreoffice-base.pdf", "producers/libreoffice-word.pdf"},
        {"producers/pdflatex-t1-base.pdf", "producers/pdflatex-t1-word.pdf"},
        {"producers/chromium-base.pdf", "producers/chromium-word.pdf"},
        {"producers/reportlab-base.pdf", "producers/reportlab-word.pdf"},
    };
    test::temp_dir t;
    for (const source& s : sources) {
        const std::string plain = test::fixture(s.base).string(), changed = test::fixture(s.changed).string();
        const std::string with_itself = compare_full(plain, plain), with_changed = compare_full(changed, plain);
        const std::string text_changed = text_full(plain, changed);
        for (const encryption& e : encryptions) {
            for (const bool objstm : {false, true}) {
                const std::string what = std::string(s.base) + ", " + e.name + (objstm ? ", object streams" : "");
                const std::string enc = (t.path() / "enc.pdf").string();
                ASSERT_TRUE(encrypt(plain, enc, e.args, objstm)) << what;
                EXPECT_EQ(compare_full(plain, enc), with_itself) << what;
                EXPECT_EQ(compare_full(changed, enc), with_changed) << what;
                EXPECT_EQ(text_full(enc, changed), text_changed) << what;
                EXPECT_EQ(taken(tessary_compare(plain.c_str(), enc.c_str())),
                          "error: encrypted PDFs are not supported: " + enc)
                    << what;
                EXPECT_EQ(taken(tessary_compare_with(plain.c_str(), enc.c_str(), R"({"decrypt":false})")),
                          "error: encrypted PDFs are not supported: " + enc)
                    << what;
            }
        }
    }
}

// A file that needs a user password is never read in part, and no visual
// report is written for it.
TEST(Decrypt, UserPasswordIsRefused) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    test::temp_dir t;
    const std::string plain = test::fixture("real/pair-base.pdf").string();
    for (const encryption& e : encryptions) {
        const std::string enc = (t.path() / "locked.pdf").string(), out = (t.path() / "out.pdf").string();
        ASSERT_TRUE(encrypt(plain, enc, e.args, true, "secret")) << e.name;
        const std::string message = "error: the file needs a password: " + enc;
        EXPECT_EQ(compare_full(plain, enc), message) << e.name;
        EXPECT_EQ(text_full(enc, plain), message) << e.name;
        EXPECT_EQ(tessary_visual_with(plain.c_str(), enc.c_str(), out.c_str(), nullptr), 0) << e.name;
        EXPECT_EQ("error: " + std::string(tessary_last_error()), message) << e.name;
        EXPECT_FALSE(test::fs::exists(out)) << e.name;
    }
}

// What the library does not support is named in the message: the
// encryption dictionary of an AES-128 file, with one of its values
// replaced by another of the same length.
TEST(Decrypt, UnsupportedEncryptionIsNamed) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    test::temp_dir t;
    const std::string plain = test::fixture("real/fonts.pdf").string();
    const std::string enc = (t.path() / "aes.pdf").string();
    ASSERT_TRUE(encrypt(plain, enc, "128 --use-aes=y", false));
    const std::string bytes = test::read_file(enc);
    struct row {
        const char* from;
        const char* to;
        const char* named;
    };
    const row rows[] = {
        {"/Filter /Standard", "/Filter /Standarx", "handler /Standarx"},
        {"/V 4", "/V 3", "V 3"},
        {"/R 4", "/R 7", "R 7"},
        {"/CFM /AESV2", "/CFM /AESV9", "crypt filter method /AESV9"},
        {"/CFM /AESV2", "/CFM /None ", "crypt filter method /None"},
        {"/StmF /StdCF", "/StmF /StdCG", "crypt filter /StdCG"},
        {"/Length 128", "/Length 129", "key length 129"},
    };
    for (const row& r : rows) {
        std::string changed = bytes;
        const std::size_t at = changed.find(r.from);
        ASSERT_NE(at, std::string::npos) << r.from;
        changed.replace(at, std::string_view(r.from).size(), r.to);
        const std::string path = t.write("changed.pdf", changed).string();
        EXPECT_EQ(compare_full(plain, path), "error: unsupported encryption (" + std::string(r.named) + "): " + path)
            << r.to;
    }
    // The dictionary intact opens.
    EXPECT_EQ(compare_full(plain, enc), compare_full(plain, plain));
}

// A trailer whose /Encrypt names no object (a rewrite that decrypted the
// file kept the entry) is not encrypted: the reference is null.  The basic
// reading, which reads the trailer's text, refuses it as it always has.
TEST(Decrypt, EncryptNamingNoObjectIsNoEncryption) {
    test::temp_dir t;
    std::string pdf = test::simple_pdf({"BT /F1 12 Tf 72 700 Td (plain) Tj ET"});
    const std::size_t at = pdf.rfind("/Root");
    ASSERT_NE(at, std::string::npos);
    pdf.insert(at, "/Encrypt 99 0 R ");
    const std::string path = t.write("stale.pdf", pdf).string();
    const std::string plain = t.write("plain.pdf", test::simple_pdf({"BT /F1 12 Tf 72 700 Td (plain) Tj ET"})).string();
    EXPECT_EQ(compare_full(plain, path), compare_full(plain, plain));
    EXPECT_EQ(taken(tessary_compare(plain.c_str(), path.c_str())), "error: encrypted PDFs are not supported: " + path);
}

// AES-256 files are opened by their /Perms when it agrees with the key, by
// the password's own check otherwise: a damaged /Perms does not lock out a
// file the empty password opens, and does not open one it does not.
TEST(Decrypt, DamagedPermsFallsBackToThePasswordCheck) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    test::temp_dir t;
    const std::string plain = test::fixture("real/fonts.pdf").string();
    for (const char* user : {"", "secret"}) {
        for (const char* revision : {"256", "256 --force-R5"}) {
            const std::string what = std::string(revision) + (*user ? ", user password" : "");
            const std::string enc = (t.path() / "aes.pdf").string();
            ASSERT_TRUE(encrypt(plain, enc, revision, false, user)) << what;
            std::string bytes = test::read_file(enc);
            const std::size_t at = bytes.find("/Perms <");
            ASSERT_NE(at, std::string::npos) << what;
            char& digit = bytes[at + 8];
            digit = digit == '0' ? '1' : '0';
            const std::string damaged = t.write("damaged.pdf", bytes).string();
            EXPECT_EQ(compare_full(plain, damaged),
                      *user ? "error: the file needs a password: " + damaged : compare_full(plain, plain))
                << what;
        }
    }
}

// The visual report of an encrypted input carries nothing encrypted: it
// has no /Encrypt, passes qpdf's check and renders as the report of the
// plain original does.
TEST(Decrypt, VisualReportIsWrittenDecrypted) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    const bool render = test::have_tool("pdftoppm");
    test::temp_dir t;
    const std::string base = test::fixture("producers/libreoffice-base.pdf").string();
    const std::string changed = test::fixture("producers/libreoffice-word.pdf").string();
    const std::string plain_out = (t.path() / "plain-report.pdf").string();
    ASSERT_EQ(tessary_visual_with(base.c_str(), changed.c_str(), plain_out.c_str(), nullptr), 1);
    if (render)
        ASSERT_EQ(test::run("pdftoppm -r 30 -png " + test::shell_quote(plain_out) + " " + (t.path() / "plain").string())
                      .status,
                  0);
    for (const encryption& e : encryptions) {
        const std::string enc = (t.path() / "enc.pdf").string(), out = (t.path() / "report.pdf").string();
        ASSERT_TRUE(encrypt(changed, enc, e.args, true)) << e.name;
        ASSERT_EQ(tessary_visual_with(base.c_str(), enc.c_str(), out.c_str(), nullptr), 1) << e.name;
        EXPECT_EQ(test::read_file(out).find("/Encrypt"), std::string::npos) << e.name;
        const auto check = test::run("qpdf --check " + test::shell_quote(out) + " 2>&1");
        EXPECT_EQ(check.status, 0) << e.name << "\n" << check.out;
        if (!render) continue;
        ASSERT_EQ(test::run("pdftoppm -r 30 -png " + test::shell_quote(out) + " " + (t.path() / "enc").string()).status, 0);
        for (const char* page : {"-1.png", "-2.png", "-3.png"}) {
            const auto plain_png = t.path() / (std::string("plain") + page), enc_png = t.path() / (std::string("enc") + page);
            ASSERT_TRUE(test::fs::exists(plain_png)) << page;
            EXPECT_EQ(test::read_file(enc_png), test::read_file(plain_png)) << e.name << " page" << page;
        }
    }
    if (!render) GTEST_SKIP() << "skipped: pdftoppm not installed";
}

// A document written here (tests/fixtures/crypt/make_crypt.py): RC4 as a
// crypt filter of revision 4, one content stream naming its own /Crypt
// filter /Identity (stored in clear), and a string in the page's
// resources.  Both streams are read, as a renderer reads them, and the
// visual report carries the string decrypted.
TEST(Decrypt, CryptFiltersAndStrings) {
    const std::string plain = test::fixture("crypt/rc4-filter-plain.pdf").string();
    const std::string enc = test::fixture("crypt/rc4-filter.pdf").string();
    EXPECT_EQ(compare_full(plain, enc), "{\"identical\":true,\"pages_compared\":1,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}");
    const auto content = test::run_cli({"inspect", enc, "--content", "1"});
    EXPECT_EQ(content.status, 0) << content.err;
    EXPECT_EQ(content.out,
              "BT /F1 12 Tf 20 150 Td (Encrypted stream text) Tj ET BT /F1 12 Tf 20 100 Td (Clear stream text) Tj ET");
    if (test::have_tool("pdftotext")) {
        const auto text = test::run("pdftotext " + test::shell_quote(enc) + " - 2>/dev/null");
        EXPECT_NE(text.out.find("Encrypted stream text"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Clear stream text"), std::string::npos) << text.out;
    }
    test::temp_dir t;
    const std::string other = t.write("other.pdf", test::simple_pdf({"BT /F1 12 Tf 20 150 Td (Other) Tj ET"})).string();
    const std::string out = (t.path() / "report.pdf").string();
    ASSERT_EQ(tessary_visual_with(other.c_str(), enc.c_str(), out.c_str(), nullptr), 1);
    const std::string report = test::read_file(out);
    EXPECT_NE(report.find(test::ascii_hex("Quarterly figures").insert(0, "<")), std::string::npos);
    EXPECT_EQ(report.find("/Crypt"), std::string::npos);
    if (test::have_tool("qpdf")) {
        const auto check = test::run("qpdf --check " + test::shell_quote(out) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
    }
}
