/*
 * Checks block decryption with a 16-byte key against a published example, then the buffer form
 * block by block, then the error texts. The hex constants are decoded once at static
 * initialisation and shared by the tests, while each test makes its own cipher object and has to
 * call ExpandKey before it can decrypt. Failures are compared as text, through a helper that turns
 * a thrown exception into its message.
 */
#include "app/frontend/rijndael.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Two digits make one byte, so "0a0b" gives 0x0a and 0x0b; the bound i + 1 < size drops a lone
    // last digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Only std::runtime_error becomes text; an exception of another type leaves the helper and fails
// the test.
std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

// FIPS-197, appendix C.1 (AES-128).
const std::vector<std::uint8_t> kKey = hexBytes("000102030405060708090a0b0c0d0e0f");
const std::vector<std::uint8_t> kPlain = hexBytes("00112233445566778899aabbccddeeff");
const std::vector<std::uint8_t> kCipher = hexBytes("69c4e0d86a7b0430d8cdb78070b4c55a");

TEST(Rijndael, DeciphersTheStandardsExample) {
    CRijndael aes;
    aes.ExpandKey(kKey.data());
    std::array<std::uint8_t, 16> out{};
    aes.DecryptBlock(kCipher.data(), out.data());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), kPlain);
    // In place, through the buffer form.
    std::vector<std::uint8_t> inPlace = kCipher;
    aes.DecryptBuffer(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, kPlain);
}

TEST(Rijndael, CodeBookBlocksAreIndependent) {
    CRijndael aes;
    aes.ExpandKey(kKey.data());
    // 1664 bytes: 104 blocks, each the standard's block or its neighbour pattern.
    std::vector<std::uint8_t> enciphered;
    for (int i = 0; i < 104; ++i) enciphered.insert(enciphered.end(), kCipher.begin(), kCipher.end());
    // 16 * 7 = 112 is the first byte of block 7.
    enciphered[16 * 7] ^= 0x01;  // one changed block changes only itself
    std::vector<std::uint8_t> plain(enciphered.size());
    aes.DecryptBuffer(enciphered.data(), plain.data(), plain.size());
    for (int i = 0; i < 104; ++i) {
        const std::vector<std::uint8_t> block(plain.begin() + 16 * i, plain.begin() + 16 * (i + 1));
        if (i == 7) {
            EXPECT_NE(block, kPlain);
        }
        else EXPECT_EQ(block, kPlain) << "block " << i;
    }
}

TEST(Rijndael, FailuresCarryTheirTexts) {
    CRijndael aes;
    std::array<std::uint8_t, 32> buffer{};
    EXPECT_EQ(thrownText([&] { aes.DecryptBlock(buffer.data(), buffer.data()); }), "Object not Initialized");
    EXPECT_EQ(thrownText([&] { aes.DecryptBuffer(buffer.data(), buffer.data(), 16); }), "Object not Initialized");
    EXPECT_EQ(thrownText([&] { aes.ExpandKey(nullptr); }), "Empty key");
    aes.ExpandKey(kKey.data());
    // Zero is refused like 1, 15, 17 and 31, although it is a multiple of 16; 32 bytes, two
    // blocks, pass below.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}, std::size_t{31}})
        EXPECT_EQ(thrownText([&] { aes.DecryptBuffer(buffer.data(), buffer.data(), n); }),
                  "Data not multiple of Block Size")
            << n;
    EXPECT_EQ(thrownText([&] { aes.DecryptBuffer(buffer.data(), buffer.data(), 32); }), "no exception");
}

}  // namespace
