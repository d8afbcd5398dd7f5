// Build tool: enciphers the generated pattern data for the resource bundle (AES-128, code book mode, the
// counterpart of the program's decipher).
//
//   partivona_encipher_patterns INPUT OUTPUT KEY [SIZE]
//
// KEY is 32 hexadecimal digits. SIZE (tests only) cuts the enciphered output to that many bytes or pads it
// with zero bytes.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "app/frontend/pattern_data.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT KEY [SIZE]\n", argv[0]);
        return 2;
    }
    const auto key = partivona::parsePatternKey(argv[3]);
    if (!key) {
        std::fprintf(stderr, "%s: the key is not 32 hexadecimal digits\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    if (plain.empty() || plain.size() % 16 != 0) {
        std::fprintf(stderr, "%s: %s is not a whole number of 16-byte blocks\n", argv[0], argv[1]);
        return 1;
    }
    std::vector<unsigned char> enciphered(plain.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool ok = context && EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key->data(), nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_EncryptUpdate(context, enciphered.data(), &written, plain.data(),
                                      static_cast<int>(plain.size())) == 1 &&
                    static_cast<std::size_t>(written) == plain.size();
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        std::fprintf(stderr, "%s: enciphering failed\n", argv[0]);
        return 1;
    }
    if (argc == 5) enciphered.resize(std::stoul(argv[4]), 0);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(enciphered.data()), static_cast<std::streamsize>(enciphered.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
