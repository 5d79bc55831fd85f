#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/TextCompare.h"

namespace cv::AddressBarPath {

// The most names the suggestion list offers.
constexpr size_t maxSuggestions = 6;

// The text without white space at both ends: spaces and tabs, and line breaks too when asked.
std::string_view trimmed(std::string_view text, bool lineBreaksToo = true);

// A typed or pasted path made plain: trimmed, outer quotes dropped, a "file://" URL turned into
// its path, shell-escaped spaces ("\ ") unescaped, "~" expanded to `home`, and a trailing "/"
// dropped unless the text as given ended with one.
std::string normalise(std::string_view typed, std::string_view home);

// The folder and the start of a name in it that a typed path ends with: "/Users/me/Do" gives
// ("/Users/me", "Do"), "/Users/me/" gives ("/Users/me/", ""). Nothing for a path that is not
// absolute once normalised.
std::optional<std::pair<std::string, std::string>> splitTyped(std::string_view typed, std::string_view home);

// The entries of `folder` worth offering for `prefix`: not hidden, beginning with the prefix in
// any case or accent but not the prefix itself, folders first and then in the file manager's
// order of names, at most `maxSuggestions`. Nothing for an empty prefix or a folder that cannot
// be read.
std::vector<std::string> suggestions(const std::string& folder, std::string_view prefix,
                                     const mac::NameOrder& naturalOrder);

// The typed path with a chosen entry name in place of its last part, with a "/" after a folder;
// the typed text unchanged when it is not an absolute path.
std::string completed(std::string_view typed, const std::string& name, std::string_view home);

// Whether a normalised text is a drive-letter path such as "C:\Windows".
bool isWindowsDrivePath(std::string_view text);

// The "smb:" URL of a Windows network path ("\\server\share" gives "smb://server/share"),
// percent-encoded as a URL query allows; nothing for any other text.
std::optional<std::string> networkURL(std::string_view text);

}  // namespace cv::AddressBarPath
