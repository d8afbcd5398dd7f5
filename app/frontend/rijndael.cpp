/*
 * Wraps an OpenSSL cipher context that ExpandKey creates on first use and keys again on later
 * calls, and that DecryptBuffer then runs over whole blocks.
 */
#include "app/frontend/rijndael.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/evp.h>

void CRijndael::ContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

CRijndael::CRijndael() = default;
CRijndael::~CRijndael() = default;

void CRijndael::ExpandKey(const std::uint8_t* key) {
    if (key == nullptr) throw std::runtime_error("Empty key");
    // Cleared first, so a failed change of key leaves the object unkeyed and deciphering throws.
    keyed_ = false;
    if (!context_) context_.reset(EVP_CIPHER_CTX_new());
    if (!context_ || EVP_DecryptInit_ex(context_.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1)
        throw std::bad_alloc();
    // With padding on, EVP would hold back the last block: 16 bytes in would give written 0 and
    // fail the length check in DecryptBuffer.
    EVP_CIPHER_CTX_set_padding(context_.get(), 0);
    keyed_ = true;
}

void CRijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) { DecryptBuffer(in, out, kBlockBytes); }

void CRijndael::DecryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    if (!keyed_) throw std::runtime_error("Object not Initialized");
    if (n == 0 || n % kBlockBytes != 0) throw std::runtime_error("Data not multiple of Block Size");
    // EVP takes int lengths: large buffers go in steps of whole blocks.
    constexpr std::size_t kStep = std::size_t{1} << 30;
    // A failure in a later step throws with the earlier steps already written to out.
    for (std::size_t done = 0; done < n; done += kStep) {
        const int length = static_cast<int>(std::min(kStep, n - done));
        int written = 0;
        if (EVP_DecryptUpdate(context_.get(), out + done, &written, in + done, length) != 1 || written != length)
            throw std::runtime_error("AES decipher failed");
    }
}
