#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mac::sim {

// The maker's side of update signatures: key pairs and signatures in standard Base64, as the
// signing tool and the tests make them.
namespace UpdateSigning {

struct KeyPair {
    std::string publicKey;
    std::string secretKey;
};

KeyPair generateKeyPair();
// The signature of the file at `path`, or nothing when the file or the key cannot be read.
std::optional<std::string> signFile(const std::filesystem::path& path, const std::string& secretKeyBase64);

}  // namespace UpdateSigning

}  // namespace mac::sim
