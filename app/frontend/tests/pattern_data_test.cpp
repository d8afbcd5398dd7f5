/*
 * Checks that an enciphered pattern resource and a key given as hex text turn back into the plain
 * buffer, and that each bad input gets its own status. The tests build a plain buffer, encipher it
 * with OpenSSL and hand the result to the code under test, so the project's own AES is measured
 * against an independent one. Sizes, key text and the template section's header are then spoiled
 * one at a time.
 */
#include "app/frontend/pattern_data.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "app/frontend/rijndael.h"
#include "platform/core/byte_stream.h"
#include "recognition/heads/templates.h"

namespace partivona {
namespace {

// Upper-case spelling of the key that StartUpStatuses passes as lower-case text; its Ok row holds
// only if both parse to the same bytes.
const PatternKey kKey = *parsePatternKey("000102030405060708090A0B0C0D0E0F");

// ECB enciphers each 16-byte block on its own, so the result can be deciphered in pieces. The
// length of plain must be a multiple of 16: a partial last block would stay in the context and
// leave zeros at the end of out.
std::vector<std::uint8_t> encipher(const std::vector<std::uint8_t>& plain, const PatternKey& key) {
    std::vector<std::uint8_t> out(plain.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, out.data(), &written, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(context);
    return out;
}

// Pattern data whose template section holds a header (layout 1) and no tables, scrambled as the engine
// expects; every other byte follows a pattern so that misplaced pieces show.
std::vector<std::uint8_t> samplePatternData() {
    std::vector<std::uint8_t> data(kPatternResourceBytes);
    // The i / 2048 term tells the pieces apart: 2048 * 7 is a multiple of 256, so without it every
    // piece would hold the same bytes. With it piece 0 starts with 0 and piece 1 with 1.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 2048) & 0xFF);
    platform::ByteWriter header;
    recognition::WriteTemplateHeader(header, recognition::TemplateHeader{1, 0, 0, 0});
    std::vector<std::uint8_t> bytes = header.take();
    recognition::ScrambleSectionBytes(bytes, 0);
    std::copy(bytes.begin(), bytes.end(), data.begin() + recognition::kTemplateSectionStart[2]);
    return data;
}

TEST(PatternKeyText, ThirtyTwoHexDigitsOnly) {
    EXPECT_EQ(parsePatternKey("ffEE0102030405060708090a0b0c0d0e")->at(1), 0xEE);
    // Lengths 0, 1, 31 and 33, then two texts of the right length 32 whose first character is no
    // hex digit.
    for (const char* bad : {"", "0", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f0",
                            "g00102030405060708090a0b0c0d0e0f", " 00102030405060708090a0b0c0d0e0f"})
        EXPECT_FALSE(parsePatternKey(bad)) << bad;
    EXPECT_TRUE(parsePatternKey(defaultPatternKeyText()));
}

TEST(PatternData, PiecesGiveTheWholeBuffersDecipher) {
    const std::vector<std::uint8_t> plain = samplePatternData();
    const std::vector<std::uint8_t> enciphered = encipher(plain, kKey);
    EXPECT_EQ(decipherPatternData(enciphered, kKey), plain);
    // 720512 = 351 x 2048 + 1664: the last piece is short and still whole blocks.
    static_assert(kPatternResourceBytes == 351 * kPatternPieceBytes + 1664);
    // The same bytes in a single call, with no split into pieces, must give the same plain buffer.
    CRijndael aes;
    aes.ExpandKey(kKey.data());
    std::vector<std::uint8_t> whole(enciphered.size());
    aes.DecryptBuffer(enciphered.data(), whole.data(), whole.size());
    EXPECT_EQ(whole, plain);
}

TEST(PatternData, StartUpStatuses) {
    const std::vector<std::uint8_t> plain = samplePatternData();
    const std::vector<std::uint8_t> enciphered = encipher(plain, kKey);
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    std::vector<std::uint8_t> shorter(enciphered.begin(), enciphered.end() - 1);
    std::vector<std::uint8_t> longer = enciphered;
    longer.push_back(0);
    // 720496 bytes are still whole 16-byte blocks, so a test for block alignment alone would let
    // this one through.
    std::vector<std::uint8_t> blocksShort(enciphered.begin(), enciphered.end() - 16);
    struct Case {
        // Views into the vectors above, which must outlive the cases; nullopt stands for no
        // resource at all.
        std::optional<std::span<const std::uint8_t>> resource;
        std::string key;
        PatternStatus status;
    };
    // The key of all f digits is well formed, so its failure can show only in the deciphered
    // bytes, unlike "not a key", which fails at parsing.
    const Case cases[] = {
        {std::nullopt, key, PatternStatus::Missing},
        {std::span<const std::uint8_t>(shorter), key, PatternStatus::WrongSize},
        {std::span<const std::uint8_t>(longer), key, PatternStatus::WrongSize},
        {std::span<const std::uint8_t>(blocksShort), key, PatternStatus::WrongSize},
        {std::span<const std::uint8_t>(enciphered), "not a key", PatternStatus::BadKey},
        {std::span<const std::uint8_t>(enciphered), "ffffffffffffffffffffffffffffffff", PatternStatus::Undecipherable},
        {std::span<const std::uint8_t>(plain), key, PatternStatus::Undecipherable},  // never enciphered
        {std::span<const std::uint8_t>(enciphered), key, PatternStatus::Ok},
    };
    for (const Case& c : cases) {
        const PatternData data = loadPatternData(c.resource, c.key);
        EXPECT_EQ(data.status, c.status) << c.key << " " << (c.resource ? c.resource->size() : 0);
        // A buffer comes back exactly when the status is Ok.
        EXPECT_EQ(data.buffer.empty(), c.status != PatternStatus::Ok);
    }
    EXPECT_EQ(loadPatternData(std::span<const std::uint8_t>(enciphered), key).buffer, plain);
}

TEST(PatternData, TemplateTablesMustRead) {
    std::vector<std::uint8_t> plain = samplePatternData();
    EXPECT_TRUE(patternTablesReadable(plain));
    EXPECT_FALSE(patternTablesReadable(std::span<const std::uint8_t>(plain).first(plain.size() - 1)));
    // A header claiming more head templates than its section holds.
    platform::ByteWriter header;
    recognition::WriteTemplateHeader(header, recognition::TemplateHeader{1, 0, 0, 100000});
    std::vector<std::uint8_t> bytes = header.take();
    // Scrambled just like the good header, so that the refusal comes from the count and not from a
    // header that can't be read.
    recognition::ScrambleSectionBytes(bytes, 0);
    std::copy(bytes.begin(), bytes.end(), plain.begin() + recognition::kTemplateSectionStart[2]);
    EXPECT_FALSE(patternTablesReadable(plain));
}

}  // namespace
}  // namespace partivona
