#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "platform/Accessibility.h"
#include "platform/Cursor.h"
#include "platform/Geometry.h"

namespace cv {

struct RunningApp;

// The self-test part "grabmove": modifier-drag move and resize on a TextEdit window, with
// synthetic drags that travel Corvalen's event road — a Control+Option drag moves the window, a
// right-drag and a Shift+Control+Option drag resize it, the grab's pointer shows while dragging
// and goes afterwards, and with the fix off the same drag leaves the window alone.
class GrabMoveTest {
  public:
    static constexpr const char* fileName = "grab-me.txt";

    explicit GrabMoveTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();
    static std::vector<std::string> failureNames();

    void run(const std::filesystem::path& folder);

    // A frame as the details write it: "x,y width×height", each truncated to a whole number.
    static std::string text(const mac::Rect& frame);

  private:
    // One drag in twelve steps; `during` runs at the sixth. After a stop a drag under way still
    // gets its button-up, and none starts.
    void drag(mac::Point from, mac::Point by, uint64_t flags, bool right,
              const std::function<void()>& during);
    void notePointer(mac::CursorShape wanted);
    mac::Rect frame() const;

    RunningApp& app_;
    mac::AXElement window_;
    std::vector<std::string> pointerNotes_;
};

}  // namespace cv
