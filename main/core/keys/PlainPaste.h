#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"

namespace cv {

// Paste as plain text: leaves only the text on the general pasteboard, makes the frontmost
// application paste, and a moment later puts the user's own copy back.
class PlainPaste {
  public:
    // One map of type to data per pasteboard item, in order.
    using Snapshot = std::vector<std::vector<std::pair<std::string, mac::Bytes>>>;

    static constexpr double restoreAfter = 0.6;
    static constexpr const char* transientType = "org.nspasteboard.TransientType";

    PlainPaste() = default;
    ~PlainPaste();
    PlainPaste(const PlainPaste&) = delete;
    PlainPaste& operator=(const PlainPaste&) = delete;

    void paste();
    // Run after the user's copy was put back.
    std::function<void()> restored;
    static Snapshot snapshot(const mac::Pasteboard& pasteboard);
    static void restore(const Snapshot& snapshot, const mac::Pasteboard& pasteboard);

  private:
    // The user's copy waiting to be put back, and the change count that the temporary plain text
    // left. Only one is ever pending: a second plain paste before the restore keeps the first
    // snapshot, so two plain pastes in a row still give the user's rich copy back.
    struct Pending {
        Snapshot original;
        int64_t changeCount = 0;
        mac::TimerRef timer;
    };
    std::optional<Pending> pending_;
};

}  // namespace cv
