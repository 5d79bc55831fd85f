/*
 * Checks a detached Ed25519 signature over bytes in memory or over a file, using libsodium.
 * verifyFile maps the file and passes its bytes to verify, which decodes the Base64 signature and
 * key first. Every failure returns false, so callers cannot tell an unreadable file from a wrong
 * signature.
 */
#include "platform/SignatureCheck.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace mac::SignatureCheck {

namespace {

// Succeeds only for exactly `expected` bytes: longer input overflows the buffer and is refused by
// the decoder, shorter input fails the length comparison. Spaces, tabs and line breaks are
// ignored.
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
    // Repeated calls are fine: libsodium returns 1 when it is already set up, and only a negative
    // result is a failure.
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
    // The file is mapped, not copied: an update archive may be large.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const size_t size = size_t(info.st_size);
    // mmap refuses a length of zero, so an empty file is checked as empty data.
    if (size == 0) {
        ::close(fd);
        return verify(std::string_view(""), signatureBase64, publicKeyBase64);
    }
    // The mapping stays valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    // The result is taken before unmapping because verify reads the mapped pages.
    const bool valid =
        verify(std::string_view(static_cast<const char*>(mapped), size), signatureBase64, publicKeyBase64);
    ::munmap(mapped, size);
    return valid;
}

}  // namespace mac::SignatureCheck
