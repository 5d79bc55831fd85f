#include "platform/SignatureCheck.h"

#include <sodium.h>

#include <fstream>
#include <optional>
#include <vector>

namespace mac::SignatureCheck {

namespace {

std::optional<std::vector<unsigned char>> decode(std::string_view base64, size_t expected) {
    std::vector<unsigned char> out(expected);
    size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), base64.data(), base64.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != expected)
        return std::nullopt;
    return out;
}

}  // namespace

bool verify(std::string_view data, std::string_view signatureBase64, std::string_view publicKeyBase64) {
    if (sodium_init() < 0)
        return false;
    auto signature = decode(signatureBase64, crypto_sign_BYTES);
    auto key = decode(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    if (!signature || !key)
        return false;
    return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(data.data()),
                                       data.size(), key->data()) == 0;
}

bool verifyFile(const std::filesystem::path& path, std::string_view signatureBase64,
                std::string_view publicKeyBase64) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return verify(data, signatureBase64, publicKeyBase64);
}

}  // namespace mac::SignatureCheck
