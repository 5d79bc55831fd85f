#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mac {

// The code signature of a program or bundle on disk.
namespace CodeSigning {

// The subject summaries of the signing certificate chain, leaf first; nothing when the code
// is missing, unsigned or its signature cannot be read.
std::optional<std::vector<std::string>> certificateSummaries(const std::string& path);

}  // namespace CodeSigning

}  // namespace mac
