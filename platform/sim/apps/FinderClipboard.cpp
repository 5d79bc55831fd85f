/*
 * Passes copied files and plain text through the general pasteboard. Each write clears the board
 * first, so nothing from an earlier copy remains beside it.
 */
#include "platform/sim/apps/FinderClipboard.h"

#include "platform/Pasteboard.h"

namespace mac::sim::FinderClipboard {

void writeFiles(const std::vector<std::string>& fileURLs, const std::string& names) {
    Pasteboard board = Pasteboard::general();
    board.clearContents();
    std::vector<PasteboardItem> items;
    for (size_t i = 0; i < fileURLs.size(); ++i) {
        PasteboardItem item;
        item.setString(PasteboardType::fileURL, fileURLs[i]);
        // Only the first item carries the names, so they are on the board once, not once per file.
        if (i == 0)
            item.setString(PasteboardType::string, names);
        items.push_back(std::move(item));
    }
    board.writeItems(items);
}

std::vector<std::string> readFiles() {
    std::vector<std::string> out;
    for (const auto& item : Pasteboard::general().items())
        if (auto url = item.string(PasteboardType::fileURL))
            out.push_back(*url);
    return out;
}

void writeText(const std::string& text) {
    Pasteboard board = Pasteboard::general();
    board.clearContents();
    board.setString(text);
}

std::string readText() {
    // A board without text reads as an empty string.
    return Pasteboard::general().string().value_or("");
}

}  // namespace mac::sim::FinderClipboard
