// CRijndael: the AES-128 block cipher (FIPS-197) used to decipher the recognition pattern data, block by
// block without chaining (electronic code book). Built on OpenSSL's EVP interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

class CRijndael {
public:
    static constexpr int kKeyBytes = 16;
    static constexpr int kBlockBytes = 16;

    CRijndael();
    virtual ~CRijndael();
    CRijndael(const CRijndael&) = delete;
    CRijndael& operator=(const CRijndael&) = delete;

    // Keys the object with 16 bytes. Throws std::runtime_error("Empty key") for a null key.
    void ExpandKey(const std::uint8_t* key);
    // Deciphers one 16-byte block. Throws "Object not Initialized" before ExpandKey.
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out);
    // Deciphers n bytes, each block on its own. Throws "Object not Initialized" before ExpandKey and
    // "Data not multiple of Block Size" when n is 0 or not a multiple of 16. in and out may be equal.
    void DecryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t n);

private:
    struct ContextFree {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, ContextFree> context_;
    bool keyed_ = false;
};
