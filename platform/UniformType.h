#pragma once

#include <optional>
#include <string>

namespace mac {

// Uniform type identifiers: the content type of files by their name extension.
namespace UniformType {

// The content type for a file name extension, looked up as conforming to the generic data type
// ("public.plain-text" for "txt"). An extension the system has no declared type for gets a
// dynamic type; an empty extension gets nothing.
std::optional<std::string> forExtension(const std::string& extension);

}  // namespace UniformType

}  // namespace mac
