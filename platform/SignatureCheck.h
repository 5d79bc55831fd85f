#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mac {

// The system's check of a detached Ed25519 signature, as software updates use it.
namespace SignatureCheck {

// True when `signatureBase64` (64 bytes in standard Base64) is a signature of the whole file at
// `path` made with the secret key of `publicKeyBase64` (32 bytes in standard Base64). Anything
// unreadable or malformed answers false.
bool verifyFile(const std::filesystem::path& path, std::string_view signatureBase64,
                std::string_view publicKeyBase64);

// The same for bytes already in memory.
bool verify(std::string_view data, std::string_view signatureBase64, std::string_view publicKeyBase64);

}  // namespace SignatureCheck

}  // namespace mac
