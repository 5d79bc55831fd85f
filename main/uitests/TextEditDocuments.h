#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Workspace.h"

namespace cv {

// The small text documents the scripted tests open in TextEdit: written into the run's folder
// and opened in a TextEdit that restores none of its earlier windows.
namespace TextEditDocuments {

// Writes `text` to `name` in `folder`, whole and atomically; a failed write is ignored.
std::filesystem::path write(const std::filesystem::path& folder, std::string_view name,
                            std::string_view text);
// TextEdit's bundle, or nothing when TextEdit is not installed.
std::optional<std::string> textEditLocation();
// Opens the file in TextEdit freshly launched, without waiting for it.
void open(const std::string& textEdit, const std::filesystem::path& file);
bool textEditRuns();

}  // namespace TextEditDocuments

}  // namespace cv
