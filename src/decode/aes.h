// AES with 128- and 256-bit keys, and the cipher-block-chaining mode the
// standard security handler uses it in (revisions 4 to 6, /AESV2 and
// /AESV3 crypt filters, and revision 6's password hash).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessary {

// An expanded key: the round keys as 32-bit words, the first of each four
// key bytes in the top 8 bits (so the words read as the published key
// expansion examples print them), and the number of rounds, 10 for a
// 16-byte key and 14 for a 32-byte one.
struct aes_key {
    std::array<std::uint32_t, 60> rk{};
    // The same taken through InvMixColumns (the first and last round's
    // unchanged), for the inverse cipher's round tables.
    std::array<std::uint32_t, 60> dk{};
    int rounds = 0;
};

// Expands a 16- or 32-byte key into out.  False for any other length (out
// is then zeroed, rounds 0).
bool aes_expand_key(std::span<const std::uint8_t> key, aes_key& out) noexcept;

// One block through the cipher and through the inverse cipher.  in and out
// may be the same block.  A key whose rounds is neither 10 nor 14 (one that
// aes_expand_key did not fill) gives a block of zeros.
void aes_encrypt_block(const aes_key& key, const std::uint8_t in[16], std::uint8_t out[16]) noexcept;
void aes_decrypt_block(const aes_key& key, const std::uint8_t in[16], std::uint8_t out[16]) noexcept;

// Cipher block chaining from the given iv, without padding, over the whole
// 16-byte blocks of in that fit in out (in.size() % 16 == 0 and out as large
// as in is the intended use; any trailing partial block and any room of out
// past them is left alone).  in and out may be the same bytes.
void aes_cbc_encrypt(const aes_key& key, const std::uint8_t iv[16], std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) noexcept;
void aes_cbc_decrypt(const aes_key& key, const std::uint8_t iv[16], std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) noexcept;

// Decrypts an encrypted string or stream as the file stores it: 16 bytes of
// initialisation vector, then the blocks, the last one ending in padding
// (n bytes of value n, n from 1 to 16).  True with out holding the plain
// bytes, the padding removed; false (out empty) when the key is not 16 or
// 32 bytes, when the data is shorter than 32 bytes or not a multiple of 16,
// or when memory runs out.
//
// The padding is not a reason to fail: when the last bytes are not valid
// padding, all the decrypted bytes are kept and the call succeeds.  A wrong
// key gives garbage whether or not its last byte happens to look like
// padding, and a producer that pads wrongly still has its text read.
bool aes_cbc_decrypt_pdf(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv_and_data,
                         std::vector<std::uint8_t>& out) noexcept;
// The same with the key already expanded (false as well for a key that
// aes_expand_key did not fill).
bool aes_cbc_decrypt_pdf(const aes_key& key, std::span<const std::uint8_t> iv_and_data,
                         std::vector<std::uint8_t>& out) noexcept;

}  // namespace tessary
