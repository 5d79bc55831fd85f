#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "main/finder/CopiedNote.h"
#include "platform/RunLoop.h"

namespace cv {

// Copy path: the event tap passes Control+Shift+C on to Finder as Option+Command+C, which copies
// the selected items' paths. A moment later this checks whether Finder copied anything; if not
// (nothing was selected), it copies the path of the folder the front Finder window shows. Either
// way a small note confirms what was copied. Main thread only.
class CopyPath {
  public:
    // How long Finder has to answer Option+Command+C.
    static constexpr double checkAfter = 0.35;

    explicit CopyPath(mac::RunLoop& loop) : loop_(loop), note_(loop) {}
    ~CopyPath() { *alive_ = false; }
    CopyPath(const CopyPath&) = delete;
    CopyPath& operator=(const CopyPath&) = delete;

    // Called by the event tap as it passes the key on; returns at once.
    void started();

    // The folder shown in Finder's focused window, or nothing.
    static std::optional<std::string> frontFolder();

    // What the last copy put on, or found on, the pasteboard, and the note it showed.
    const std::string& lastCopied() const { return lastCopied_; }
    const std::string& lastNote() const { return lastNote_; }
    const CopiedNote& note() const { return note_; }
    CopiedNote& note() { return note_; }

  private:
    void check(int64_t changeCountBefore);

    mac::RunLoop& loop_;
    CopiedNote note_;
    std::string lastCopied_;
    std::string lastNote_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
