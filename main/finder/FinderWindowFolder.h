#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "platform/Accessibility.h"
#include "platform/RunLoop.h"

namespace cv {

// What several Finder features need of Finder's windows: the folder a window shows, read
// through Accessibility alone, and going to a folder through Finder's own Go to Folder field.
namespace FinderWindowFolder {

// Limits of one walk over a window's elements.
constexpr int maxVisits = 1499;
constexpr int maxDepth = 10;
constexpr size_t maxChildren = 40;
// Each message of a walk, on the main thread, where the event taps run.
constexpr double messagingTimeout = mainThreadTimeout;

// The path of the folder a Finder window shows, without a trailing "/" ("/" for the disk's
// root): the window's document when Finder gives one; otherwise the folder holding most of the
// visible items among the folders whose name or display name equals the window's title.
std::optional<std::string> folderPath(const mac::AXElement& window);

// Takes Finder (process `pid`) to `path`: activates it, presses Command-Shift-G and, once the
// Go to Folder field has the keys, selects all, types the path and presses Return. The path is
// typed only while Finder is frontmost and the focused element is its Go to Folder field;
// checks run every 0.05 seconds, at most 40, then the attempt ends silently.
void openInFinder(const std::string& path, int32_t pid, mac::RunLoop& loop);

// Cuts a text into pieces of at most 20 UTF-16 code units, never splitting a character.
std::vector<std::string> textPieces(std::string_view text);

// Types a text into the frontmost application as key events that carry the text, a piece of
// at most 20 UTF-16 units each, from Corvalen's own event source.
void postText(std::string_view text);

}  // namespace FinderWindowFolder

}  // namespace cv
