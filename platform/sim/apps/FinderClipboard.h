#pragma once

#include <string>
#include <vector>

namespace mac::sim::FinderClipboard {

// What Finder puts on the general pasteboard and reads from it: file URLs (with the names as
// text beside them) for copied items, or plain text for copied paths.
void writeFiles(const std::vector<std::string>& fileURLs, const std::string& names);
std::vector<std::string> readFiles();
void writeText(const std::string& text);
std::string readText();

}  // namespace mac::sim::FinderClipboard
