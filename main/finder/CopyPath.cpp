/*
 * Confirms a path copy made by Finder, or makes one itself. started notes the pasteboard's change
 * count and returns; check runs after the delay and compares. A changed count with text in it is
 * Finder's copy, otherwise the front window's folder is written instead.
 */
#include "main/finder/CopyPath.h"

#include "main/finder/FinderWindowFolder.h"
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// The number of non-empty lines of a text.
size_t lineCount(const std::string& text) {
    // The bound lets the last line count without a line break: "/a\n/b" and "/a\n/b\n" both give
    // 2, as the empty rest after the final break is skipped.
    size_t count = 0, start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace

void CopyPath::started() {
    // Must be read before Finder acts on the key, or its copy would look like no change.
    const int64_t before = mac::Pasteboard::general().changeCount();
    std::weak_ptr<bool> alive = alive_;
    loop_.asyncAfter(checkAfter, [this, alive, before] {
        if (alive.lock())
            check(before);
    });
}

void CopyPath::check(int64_t changeCountBefore) {
    auto pasteboard = mac::Pasteboard::general();
    std::string copied = pasteboard.string().value_or("");
    if (pasteboard.changeCount() != changeCountBefore && !copied.empty()) {
        const size_t count = lineCount(copied);
        lastNote_ = count == 1 ? "Copied the path" : "Copied " + std::to_string(count) + " paths";
        lastCopied_ = std::move(copied);
        note_.show(lastNote_);
        return;
    }
    // Finder copied nothing: nothing was selected, so the folder itself is meant.
    auto folder = frontFolder();
    // Leaves before the pasteboard is cleared, so its old contents survive when no folder is
    // found.
    if (!folder)
        return;
    pasteboard.clearContents();
    pasteboard.setString(*folder);
    lastCopied_ = *folder;
    lastNote_ = "Copied the folder's path";
    note_.show(lastNote_);
}

std::optional<std::string> CopyPath::frontFolder() {
    auto finders = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
    if (finders.empty())
        return std::nullopt;
    auto window = mac::AXElement::application(finders.front().processIdentifier())
                      .get<mac::AXElement>("AXFocusedWindow");
    if (!window)
        return std::nullopt;
    return FinderWindowFolder::folderPath(*window);
}

}  // namespace cv
