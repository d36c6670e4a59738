// The security handler's primitives against their published test vectors:
// MD5 (RFC 1321), RC4 keystreams (RFC 6229), AES (FIPS 197) and its CBC
// mode (NIST SP 800-38A), and the SHA-2 digests (FIPS 180-4); then what
// this library adds around them: MD5 fed in pieces, RC4 and CBC in place,
// and the padding policy of encrypted strings and streams.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decode/aes.h"
#include "decode/md5.h"
#include "decode/rc4.h"
#include "decode/sha2.h"

using namespace tessary;

namespace {

using bytes = std::vector<std::uint8_t>;

// Hexadecimal digits, spaces between them ignored.
bytes from_hex(std::string_view hex) {
    bytes out;
    int high = -1;
    for (char ch : hex) {
        if (ch == ' ') continue;
        const int v = ch <= '9' ? ch - '0' : ch - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

template <class C>
std::string to_hex(const C& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::span<const std::uint8_t> text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// ---- MD5 ----

struct digest_case {
    std::string message;
    const char* digest;
};

const std::vector<digest_case> rfc1321_suite = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite) {
    for (const auto& c : rfc1321_suite) EXPECT_EQ(to_hex(md5(text(c.message))), c.digest) << '"' << c.message << '"';
}

// Every split of the 80-byte message (which crosses a block boundary and
// needs a further block for its length) in two, and the same message fed a
// byte at a time, give the published digest; the state is ready again
// after md5_final.
TEST(Md5, StreamingGivesTheDigestAtEverySplit) {
    const auto& c = rfc1321_suite.back();
    const auto m = text(c.message);
    md5_state st;
    md5_init(st);
    for (std::size_t split = 0; split <= m.size(); ++split) {
        md5_update(st, m.first(split));
        md5_update(st, m.subspan(split));
        EXPECT_EQ(to_hex(md5_final(st)), c.digest) << "split at " << split;
    }
    for (std::uint8_t b : m) md5_update(st, std::span(&b, 1));
    EXPECT_EQ(to_hex(md5_final(st)), c.digest) << "a byte at a time";
}

// A longer message in three pieces of every pair of sizes up to two blocks,
// against the one-shot digest: pieces that fill the pending block exactly,
// leave it short, and span whole blocks.
TEST(Md5, StreamingInThreePiecesMatchesOneShot) {
    const bytes m = random_bytes(300, 7);
    const auto whole = md5(m);
    const std::span<const std::uint8_t> all(m);
    md5_state st;
    md5_init(st);
    for (std::size_t a = 0; a <= 128; ++a) {
        for (std::size_t b = 0; b <= 128; b += 5) {
            md5_update(st, all.first(a));
            md5_update(st, all.subspan(a, b));
            md5_update(st, all.subspan(a + b));
            ASSERT_EQ(md5_final(st), whole) << "pieces " << a << ", " << b;
        }
    }
}

// md5_final pads as the message would be padded by hand: a byte 80, zeros
// up to 56 modulo 64, and the length in bits low-order byte first; fed
// whole, that leaves the digest in the buffer.  Every length up to three
// blocks, so every amount of pending bytes is padded once (56 of them
// needing a block of their own).
TEST(Md5, FinalPadsEveryLengthAsTheMessageIsPaddedByHand) {
    const bytes m = random_bytes(192, 9);
    for (std::size_t n = 0; n <= m.size(); ++n) {
        bytes padded(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(n));
        padded.push_back(0x80);
        while (padded.size() % 64 != 56) padded.push_back(0);
        for (int k = 0; k < 8; ++k) padded.push_back(static_cast<std::uint8_t>((8 * n) >> (8 * k)));
        md5_state st;
        md5_init(st);
        md5_update(st, padded);
        std::array<std::uint8_t, 16> by_hand;
        for (std::size_t k = 0; k < 16; ++k) by_hand[k] = static_cast<std::uint8_t>(st.buffer[k / 4] >> (8 * (k % 4)));
        ASSERT_EQ(to_hex(md5(std::span(m).first(n))), to_hex(by_hand)) << "length " << n;
    }
    EXPECT_EQ(to_hex(md5(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "8215ef0796a20bcaaae116d3876c664a");
}

// ---- RC4 ----

struct keystream_case {
    const char* key;
    std::size_t offset;
    const char* stream;  // 16 bytes of keystream from offset
};

const std::vector<keystream_case> rfc6229_keystreams = {
    // 40-bit key
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
    {"0102030405", 512, "6459844432a7da923cfb3eb4980661f6"},
    {"0102030405", 752, "ec10327bde2beefd18f9277680457e22"},
    {"0102030405", 768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405", 2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
    {"0102030405", 2048, "cc582f8ba9f265e2b1be9112e975d2d7"},
    {"0102030405", 3056, "f2e30f9bd102ecbf75aaade9bc35c43c"},
    {"0102030405", 3072, "ec0e11c479dc329dc8da7968fe965681"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    // 56-bit and 64-bit keys
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 16, "e620f1390d19bd84e2e0fd752031afc1"},
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 16, "8263efdb45c4a18684ef87e6b19e5b09"},
    // 128-bit key
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 496, "b6d1e6c4a5e4771cad79538df295fb11"},
    {"0102030405060708090a0b0c0d0e0f10", 512, "c68c1d5c559a974123df1dbc52a43b89"},
    {"0102030405060708090a0b0c0d0e0f10", 752, "c5ecf88de897fd57fed301701b82a259"},
    {"0102030405060708090a0b0c0d0e0f10", 768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
    {"0102030405060708090a0b0c0d0e0f10", 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
    {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
    {"0102030405060708090a0b0c0d0e0f10", 2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
    {"0102030405060708090a0b0c0d0e0f10", 2048, "8a44126411eaa78bd51e8d87a8879bf5"},
    {"0102030405060708090a0b0c0d0e0f10", 3056, "fabeb76028ade2d0e48722e46c4615a3"},
    {"0102030405060708090a0b0c0d0e0f10", 3072, "c05d88abd50357f935a63c59ee537623"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    // 256-bit key
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16, "cfa45c9f7e714b54bdfa80027cb14380"},
    // the second set of keys
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 16, "c366fdeacf9ca80436be7c358424d20b"},
};

// The keystream is what encrypting zeros gives.
TEST(Rc4, Rfc6229Keystreams) {
    const bytes zeros(4112, 0);
    std::string key;
    bytes stream;
    for (const auto& c : rfc6229_keystreams) {
        if (c.key != key) {
            key = c.key;
            stream.assign(zeros.size(), 0xaa);
            rc4(from_hex(key), zeros, stream);
        }
        EXPECT_EQ(to_hex(std::span(stream).subspan(c.offset, 16)), to_hex(from_hex(c.stream)))
            << "key " << c.key << " offset " << c.offset;
    }
}

// In place gives what a separate output gives, running it again gives the
// plain bytes back, an output shorter than the input takes only its own
// length, and an empty key copies.
TEST(Rc4, InPlaceShortOutputAndEmptyKey) {
    const bytes key = from_hex("0102030405");
    const bytes plain = random_bytes(1000, 3);
    bytes cipher(plain.size());
    rc4(key, plain, cipher);
    EXPECT_NE(cipher, plain);
    bytes inplace = plain;
    rc4(key, inplace, inplace);
    EXPECT_EQ(inplace, cipher);
    rc4(key, inplace, inplace);
    EXPECT_EQ(inplace, plain);

    bytes shorter(10, 0xee);
    rc4(key, plain, std::span(shorter).first(7));
    EXPECT_EQ(to_hex(std::span(shorter).first(7)), to_hex(std::span(cipher).first(7)));
    EXPECT_EQ(shorter[7], 0xee);

    bytes copied(plain.size());
    rc4({}, plain, copied);
    EXPECT_EQ(copied, plain);
}

// ---- AES ----

std::string encrypt_hex(const aes_key& k, const bytes& block) {
    std::array<std::uint8_t, 16> out;
    aes_encrypt_block(k, block.data(), out.data());
    return to_hex(out);
}

std::string decrypt_hex(const aes_key& k, const bytes& block) {
    std::array<std::uint8_t, 16> out;
    aes_decrypt_block(k, block.data(), out.data());
    return to_hex(out);
}

// The key expansion examples: the first round key words after the key and
// the last four words.
TEST(Aes, Fips197KeyExpansion) {
    struct expansion {
        const char* key;
        std::size_t first;
        std::array<std::uint32_t, 4> first_words, last_words;
    };
    const expansion cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", 4, {0xa0fafe17, 0x88542cb1, 0x23a33939, 0x2a6c7605},
         {0xd014f9a8, 0xc9ee2589, 0xe13f0cc8, 0xb6630ca6}},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 8,
         {0x9ba35411, 0x8e6925af, 0xa51a8b5f, 0x2067fcde}, {0xfe4890d1, 0xe6188d0b, 0x046df344, 0x706c631e}},
    };
    for (const auto& c : cases) {
        aes_key k;
        ASSERT_TRUE(aes_expand_key(from_hex(c.key), k));
        const std::size_t words = 4 * static_cast<std::size_t>(k.rounds + 1);
        EXPECT_EQ(words, c.first == 4 ? 44u : 60u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(k.rk[c.first + i], c.first_words[i]) << c.key << " w[" << c.first + i << "]";
            EXPECT_EQ(k.rk[words - 4 + i], c.last_words[i]) << c.key << " w[" << words - 4 + i << "]";
        }
    }
}

// The cipher example and the example vectors of both key sizes, each way,
// and in place.
TEST(Aes, Fips197Blocks) {
    struct block_case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const block_case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        aes_key k;
        ASSERT_TRUE(aes_expand_key(from_hex(c.key), k));
        EXPECT_EQ(encrypt_hex(k, from_hex(c.plain)), c.cipher) << c.key;
        EXPECT_EQ(decrypt_hex(k, from_hex(c.cipher)), c.plain) << c.key;
        bytes block = from_hex(c.plain);
        aes_encrypt_block(k, block.data(), block.data());
        EXPECT_EQ(to_hex(block), c.cipher) << c.key << " in place";
        aes_decrypt_block(k, block.data(), block.data());
        EXPECT_EQ(to_hex(block), c.plain) << c.key << " in place";
    }
}

// Only 16- and 32-byte keys expand; a key that did not expand (or was
// never expanded) encrypts and decrypts to zeros rather than reading past
// its round keys.
TEST(Aes, OtherKeyLengthsAreRefused) {
    const bytes block = from_hex("00112233445566778899aabbccddeeff");
    for (std::size_t n : {0u, 5u, 15u, 17u, 24u, 31u, 33u, 64u}) {
        aes_key k;
        ASSERT_TRUE(aes_expand_key(bytes(16, 1), k));
        EXPECT_FALSE(aes_expand_key(bytes(n, 1), k)) << n;
        EXPECT_EQ(k.rounds, 0) << n;
        EXPECT_EQ(encrypt_hex(k, block), std::string(32, '0')) << n;
        EXPECT_EQ(decrypt_hex(k, block), std::string(32, '0')) << n;
    }
    aes_key garbage;
    garbage.rounds = 1000;
    EXPECT_EQ(encrypt_hex(garbage, block), std::string(32, '0'));
}

// ---- CBC ----

const char* const sp800_38a_iv = "000102030405060708090a0b0c0d0e0f";
const char* const sp800_38a_plain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51 "
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

struct cbc_case {
    const char* name;
    const char* key;
    const char* cipher;
};

const cbc_case sp800_38a_cbc[] = {
    {"CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2 "
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d "
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// Encrypt and decrypt, separate and in place.  The file form of the same
// data (the iv in front) decrypts to all four blocks: the last byte, 10,
// claims sixteen bytes of padding that are not there, and the bytes are
// kept.
TEST(AesCbc, Sp800_38aVectors) {
    const bytes iv = from_hex(sp800_38a_iv), plain = from_hex(sp800_38a_plain);
    for (const auto& c : sp800_38a_cbc) {
        aes_key k;
        ASSERT_TRUE(aes_expand_key(from_hex(c.key), k));
        const bytes cipher = from_hex(c.cipher);
        bytes out(plain.size());
        aes_cbc_encrypt(k, iv.data(), plain, out);
        EXPECT_EQ(out, cipher) << c.name << " encrypt";
        aes_cbc_decrypt(k, iv.data(), cipher, out);
        EXPECT_EQ(out, plain) << c.name << " decrypt";
        bytes inplace = plain;
        aes_cbc_encrypt(k, iv.data(), inplace, inplace);
        EXPECT_EQ(inplace, cipher) << c.name << " encrypt in place";
        aes_cbc_decrypt(k, iv.data(), inplace, inplace);
        EXPECT_EQ(inplace, plain) << c.name << " decrypt in place";

        bytes stored = iv;
        stored.insert(stored.end(), cipher.begin(), cipher.end());
        std::vector<std::uint8_t> decrypted;
        EXPECT_TRUE(aes_cbc_decrypt_pdf(from_hex(c.key), stored, decrypted)) << c.name;
        EXPECT_EQ(decrypted, plain) << c.name << " from the file form";
    }
}

// Only whole blocks that fit in out are processed; the rest of out stays.
TEST(AesCbc, PartialBlocksAndShortOutputAreLeftAlone) {
    aes_key k;
    ASSERT_TRUE(aes_expand_key(from_hex(sp800_38a_cbc[0].key), k));
    const bytes iv = from_hex(sp800_38a_iv), plain = from_hex(sp800_38a_plain);
    const bytes cipher = from_hex(sp800_38a_cbc[0].cipher);
    bytes out(64, 0xee);
    aes_cbc_encrypt(k, iv.data(), std::span(plain).first(40), out);  // two blocks and 8 bytes
    EXPECT_EQ(to_hex(std::span(out).first(32)), to_hex(std::span(cipher).first(32)));
    EXPECT_EQ(to_hex(std::span(out).subspan(32)), std::string(64, 'e'));
    out.assign(64, 0xee);
    aes_cbc_decrypt(k, iv.data(), cipher, std::span(out).first(47));  // room for two blocks
    EXPECT_EQ(to_hex(std::span(out).first(32)), to_hex(std::span(plain).first(32)));
    EXPECT_EQ(to_hex(std::span(out).subspan(32)), std::string(64, 'e'));
}

// Encrypts plain padded with `padding` (appended as given) under key with
// an iv, in the file form.
bytes file_form(const bytes& key, const bytes& plain, const bytes& padding, unsigned seed) {
    aes_key k;
    EXPECT_TRUE(aes_expand_key(key, k));
    bytes data = plain;
    data.insert(data.end(), padding.begin(), padding.end());
    bytes stored = random_bytes(16, seed);
    stored.resize(16 + data.size());
    aes_cbc_encrypt(k, stored.data(), data, std::span(stored).subspan(16));
    return stored;
}

// Every plain length from 0 to 40 with its proper padding, both key sizes,
// comes back exactly; the bytes may even be decrypted from out itself.
TEST(AesCbcPdf, ValidPaddingIsRemoved) {
    for (std::size_t key_size : {16u, 32u}) {
        const bytes key = random_bytes(key_size, 11);
        for (std::size_t n = 0; n <= 40; ++n) {
            const bytes plain = random_bytes(n, static_cast<unsigned>(n));
            const std::size_t pad = 16 - n % 16;
            const bytes stored = file_form(key, plain, bytes(pad, static_cast<std::uint8_t>(pad)), 5);
            std::vector<std::uint8_t> out(3, 0xee);
            ASSERT_TRUE(aes_cbc_decrypt_pdf(key, stored, out)) << key_size << "/" << n;
            EXPECT_EQ(out, plain) << key_size << "/" << n;
            std::vector<std::uint8_t> same = stored;
            ASSERT_TRUE(aes_cbc_decrypt_pdf(key, same, same)) << key_size << "/" << n << " in out";
            EXPECT_EQ(same, plain) << key_size << "/" << n << " in out";
        }
    }
}

// Padding that is not valid keeps every decrypted byte, and the call
// succeeds: a count of 0 or past 16, and counts whose bytes disagree.
TEST(AesCbcPdf, InvalidPaddingKeepsEveryByte) {
    const bytes key = random_bytes(16, 12);
    const bytes plain = random_bytes(13, 13);
    const bytes paddings[] = {from_hex("000000"), from_hex("111111"), from_hex("ffffff"), from_hex("030203"),
                              from_hex("020303")};
    for (const auto& padding : paddings) {
        const bytes stored = file_form(key, plain, padding, 6);
        bytes expected = plain;
        expected.insert(expected.end(), padding.begin(), padding.end());
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(aes_cbc_decrypt_pdf(key, stored, out)) << to_hex(padding);
        EXPECT_EQ(out, expected) << to_hex(padding);
    }
    // Sixteen bytes of 10 are a whole block of padding.
    const bytes stored = file_form(key, bytes(16, 0x41), bytes(16, 0x10), 7);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(aes_cbc_decrypt_pdf(key, stored, out));
    EXPECT_EQ(out, bytes(16, 0x41));
}

// Data that cannot be the file form, or a key of another size, fails and
// leaves out empty.
TEST(AesCbcPdf, WrongSizesFail) {
    const bytes key = random_bytes(16, 14);
    for (std::size_t n : {0u, 1u, 15u, 16u, 31u, 33u, 47u, 63u}) {
        std::vector<std::uint8_t> out(5, 0xee);
        EXPECT_FALSE(aes_cbc_decrypt_pdf(key, random_bytes(n, 1), out)) << n;
        EXPECT_TRUE(out.empty()) << n;
    }
    for (std::size_t k : {0u, 5u, 24u}) {
        std::vector<std::uint8_t> out(5, 0xee);
        EXPECT_FALSE(aes_cbc_decrypt_pdf(random_bytes(k, 2), random_bytes(48, 1), out)) << "key " << k;
        EXPECT_TRUE(out.empty()) << "key " << k;
    }
}

// ---- SHA-2 ----

const std::string msg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string msg896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(Sha2, Fips180Examples) {
    const digest_case sha256_cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {msg448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {msg896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    const digest_case sha384_cases[] = {
        {"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {msg448, "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
        {msg896, "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    };
    const digest_case sha512_cases[] = {
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {msg448,
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
         "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {msg896,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const auto& c : sha256_cases) EXPECT_EQ(to_hex(sha256(text(c.message))), c.digest) << "SHA-256 " << c.message;
    for (const auto& c : sha384_cases) EXPECT_EQ(to_hex(sha384(text(c.message))), c.digest) << "SHA-384 " << c.message;
    for (const auto& c : sha512_cases) EXPECT_EQ(to_hex(sha512(text(c.message))), c.digest) << "SHA-512 " << c.message;
}

// One million 'a': many whole blocks before the padding.
TEST(Sha2, OneMillionA) {
    const std::string m(1000000, 'a');
    EXPECT_EQ(to_hex(sha256(text(m))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(to_hex(sha384(text(m))),
              "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985");
    EXPECT_EQ(to_hex(sha512(text(m))),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
    EXPECT_EQ(to_hex(md5(text(m))), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
