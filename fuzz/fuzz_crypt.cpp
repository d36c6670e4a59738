// The security handler's primitives.  The first byte picks the primitive
// (its low three bits, modulo 5) and the key size (bit 3: a 32-byte AES
// key; bits 3 to 7: an RC4 key of 1 to 32 bytes); the key follows, then
// the data.
//   0  AES-CBC: the next 16 bytes are the iv; the whole blocks of the data
//      encrypted and decrypted again, separately and in place, give the
//      data back, and so does the data padded, stored as the file stores it
//      and read with aes_cbc_decrypt_pdf.
//   1  RC4: twice over is the data again, in place the same as apart.
//   2  MD5: the data fed in three pieces (split where the two key bytes
//      say) gives the one-shot digest.
//   3  aes_cbc_decrypt_pdf on the data as it is: when it succeeds, it took
//      away at most one block of padding.
//   4  The SHA-2 digests of the data, and of a copy of it elsewhere.
#include <algorithm>
#include <span>
#include <vector>

#include "decode/aes.h"
#include "decode/md5.h"
#include "decode/rc4.h"
#include "decode/sha2.h"

namespace {

using namespace tessary;
using bytes = std::span<const std::uint8_t>;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void aes_round_trip(bytes key, bytes rest) {
    if (rest.size() < 16) return;
    const std::uint8_t* iv = rest.data();
    const bytes data = rest.subspan(16, (rest.size() - 16) / 16 * 16);
    aes_key k;
    check(aes_expand_key(key, k));
    std::vector<std::uint8_t> cipher(data.size()), plain(data.size());
    aes_cbc_encrypt(k, iv, data, cipher);
    aes_cbc_decrypt(k, iv, cipher, plain);
    check(std::equal(plain.begin(), plain.end(), data.begin()));
    std::vector<std::uint8_t> inplace(data.begin(), data.end());
    aes_cbc_encrypt(k, iv, inplace, inplace);
    check(inplace == cipher);
    aes_cbc_decrypt(k, iv, inplace, inplace);
    check(std::equal(inplace.begin(), inplace.end(), data.begin()));

    // The file form of all the data after the iv, whole blocks or not.
    const bytes all = rest.subspan(16);
    const std::size_t pad = 16 - all.size() % 16;
    std::vector<std::uint8_t> stored(iv, iv + 16);
    stored.insert(stored.end(), all.begin(), all.end());
    stored.insert(stored.end(), pad, static_cast<std::uint8_t>(pad));
    aes_cbc_encrypt(k, iv, std::span(stored).subspan(16), std::span(stored).subspan(16));
    std::vector<std::uint8_t> out;
    check(aes_cbc_decrypt_pdf(key, stored, out));
    check(out.size() == all.size() && std::equal(out.begin(), out.end(), all.begin()));
}

void rc4_round_trip(bytes key, bytes data) {
    std::vector<std::uint8_t> once(data.size()), twice(data.size());
    rc4(key, data, once);
    rc4(key, once, twice);
    check(std::equal(twice.begin(), twice.end(), data.begin()));
    std::vector<std::uint8_t> inplace(data.begin(), data.end());
    rc4(key, inplace, inplace);
    check(inplace == once);
}

void md5_pieces(bytes key, bytes data) {
    const std::size_t a = data.empty() ? 0 : key[0] % (data.size() + 1);
    const std::size_t b = data.size() - a == 0 ? 0 : key[1] % (data.size() - a + 1);
    md5_state st;
    md5_init(st);
    md5_update(st, data.first(a));
    md5_update(st, data.subspan(a, b));
    md5_update(st, data.subspan(a + b));
    check(md5_final(st) == md5(data));
}

void decrypt_anything(bytes key, bytes data) {
    std::vector<std::uint8_t> out(3, 0xee);
    if (aes_cbc_decrypt_pdf(key, data, out))
        check(data.size() >= 32 && out.size() + 16 <= data.size() && out.size() + 32 >= data.size());
    else
        check(out.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int primitive = (data[0] & 7) % 5;
    std::size_t key_size = data[0] & 8 ? 32 : 16;  // AES
    if (primitive == 1) key_size = (data[0] >> 3) + 1u;
    if (primitive == 2) key_size = 2;
    if (primitive == 4) key_size = 0;
    if (size - 1 < key_size) return 0;
    const bytes key(data + 1, key_size), rest(data + 1 + key_size, size - 1 - key_size);
    switch (primitive) {
        case 0: aes_round_trip(key, rest); break;
        case 1: rc4_round_trip(key, rest); break;
        case 2: md5_pieces(key, rest); break;
        case 3: decrypt_anything(key, rest); break;
        default: {
            // The digests depend on the bytes alone, not on where they lie.
            std::vector<std::uint8_t> moved(rest.size() + 1);
            std::copy(rest.begin(), rest.end(), moved.begin() + 1);
            const bytes copy = bytes(moved).subspan(1);
            check(sha256(rest) == sha256(copy) && sha384(rest) == sha384(copy) && sha512(rest) == sha512(copy));
            break;
        }
    }
    return 0;
}
