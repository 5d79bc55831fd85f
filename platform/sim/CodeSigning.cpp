/*
 * Keeps a simulated code signature as a text file listing the certificate chain, one summary a
 * line. signCode() writes this record and certificateSummaries() reads it back, both finding it
 * through signatureRecordPath().
 */
#include "platform/CodeSigning.h"

#include <fstream>
#include <system_error>

#include "platform/sim/SimCodeSigning.h"

namespace mac {

namespace fs = std::filesystem;

fs::path sim::signatureRecordPath(const fs::path& code) {
    std::error_code error;
    // A folder holds its record inside; for other code it lies alongside, as "tool.signature" for
    // "tool". A path that does not exist counts as a file, so a bundle's folder must be there
    // before it is signed.
    if (fs::is_directory(code, error))
        return code / "Contents" / "_CodeSignature" / "CertificateChain";
    return fs::path(code.string() + ".signature");
}

bool sim::signCode(const fs::path& path, const std::vector<std::string>& chain) {
    const fs::path record = signatureRecordPath(path);
    std::error_code error;
    fs::create_directories(record.parent_path(), error);
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    for (const auto& summary : chain)
        out << summary << '\n';
    return static_cast<bool>(out);
}

std::optional<std::vector<std::string>> CodeSigning::certificateSummaries(const std::string& path) {
    std::error_code error;
    if (path.empty() || !fs::exists(path, error))
        return std::nullopt;
    const fs::path record = sim::signatureRecordPath(path);
    // No record, or one over 64 KiB, gives no value, while a record without any text gives an
    // empty chain.
    if (!fs::is_regular_file(record, error) || fs::file_size(record, error) > 64 * 1024)
        return std::nullopt;
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> chain;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            chain.push_back(line);
    return chain;
}

}  // namespace mac
