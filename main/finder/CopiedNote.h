#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace mac {
class Window;
class TextField;
class ImageView;
}  // namespace mac

namespace cv {

// The small note near the bottom of the screen that confirms a copy: shown at the status level
// on every Space without taking the mouse or the keys, fully visible for 1.2 seconds, then
// faded out over 0.35 seconds. A new note restarts the time. Main thread only.
class CopiedNote {
  public:
    static constexpr double shownFor = 1.2;
    static constexpr double fadeFor = 0.35;
    static constexpr double minimumWidth = 170;
    static constexpr double height = 78;

    explicit CopiedNote(mac::RunLoop& loop) : loop_(loop) {}
    ~CopiedNote();
    CopiedNote(const CopiedNote&) = delete;
    CopiedNote& operator=(const CopiedNote&) = delete;

    void show(const std::string& text);

    mac::Window* panel() const { return panel_.get(); }
    std::string text() const;

  private:
    void build();

    mac::RunLoop& loop_;
    std::shared_ptr<mac::Window> panel_;
    std::shared_ptr<mac::TextField> label_;
    std::shared_ptr<mac::ImageView> icon_;
    mac::WorkItem hideWork_;
    // Counts the notes shown, so that a fade ending after a newer note leaves that one up.
    std::shared_ptr<uint64_t> shown_ = std::make_shared<uint64_t>(0);
};

}  // namespace cv
