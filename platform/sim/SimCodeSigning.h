#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mac::sim {

// The simulated system's code signatures. A signed bundle keeps its record inside, in
// "Contents/_CodeSignature/CertificateChain"; a signed tool keeps it beside itself, in the file
// of its name followed by ".signature". The record lists the certificate chain's subject
// summaries, leaf first, one a line. Unsigned code has no record.
std::filesystem::path signatureRecordPath(const std::filesystem::path& code);

// Signs the code at `path` with a chain of certificates named by their subject summaries, leaf
// first (test scenes). False when the record cannot be written.
bool signCode(const std::filesystem::path& path, const std::vector<std::string>& chain);

}  // namespace mac::sim
