/*
 * Makes key pairs and detached file signatures with libsodium, handing keys and signatures over as
 * Base64 text. The secret key from generateKeyPair is in the form signFile reads, and each of the
 * two initialises the library itself, so neither depends on the other having run.
 */
#include "platform/sim/UpdateSigning.h"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace mac::sim::UpdateSigning {

namespace {

std::string encode(const unsigned char* bytes, size_t length) {
    // The length counts a terminating zero, which the resize below drops: 32 bytes give 44
    // characters in a 45-byte buffer.
    std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

}  // namespace

KeyPair generateKeyPair() {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure; both strings are then empty.
    if (sodium_init() < 0)
        return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair pair{encode(pk, sizeof pk), encode(sk, sizeof sk)};
    sodium_memzero(sk, sizeof sk);
    return pair;
}

std::optional<std::string> signFile(const std::filesystem::path& path, const std::string& secretKeyBase64) {
    if (sodium_init() < 0)
        return std::nullopt;
    std::vector<unsigned char> sk(crypto_sign_SECRETKEYBYTES);
    size_t length = 0;
    // Whitespace, such as a trailing newline, is skipped; a key that decodes to any other length
    // is refused.
    if (sodium_base642bin(sk.data(), sk.size(), secretKeyBase64.data(), secretKeyBase64.size(), " \t\r\n",
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != sk.size())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         sk.data());
    sodium_memzero(sk.data(), sk.size());
    return encode(signature, sizeof signature);
}

}  // namespace mac::sim::UpdateSigning
