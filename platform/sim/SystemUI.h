#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Events.h"

namespace mac::sim {

class Desktop;
class SimApp;

// The system's own user interface that answers the system-wide shortcuts: the Force Quit window
// (Option+Command+Escape, and the Apple menu's "Force Quit…"), Spotlight (Command+Space), the
// screenshot tool (Shift+Command+3, 4 and 5), the emoji picker (Control+Command+Space) and
// Mission Control (Control+Up, F3). Each shows windows owned by its own process, so the window
// list tells who is showing.
class SystemUI {
  public:
    // Process and owner names of the stand-ins, as the window list shows them.
    static constexpr const char* forceQuitOwner = "loginwindow";
    static constexpr const char* spotlightOwner = "Spotlight";
    static constexpr const char* emojiOwner = "CharacterPalette";

    explicit SystemUI(Desktop& desktop);

    void showForceQuit();
    void toggleSpotlight();
    void toggleEmojiPicker();
    void toggleMissionControl();
    // Shift+Command+3 takes a picture of the whole screen at once; 4 and 5 bring up the tool.
    void screenshot(int key);

    bool missionControlShowing() const { return !missionControlWindows_.empty(); }
    // Pictures taken with Shift+Command+3.
    int screenshotsTaken = 0;

    // The stand-in process with that owner name, when it runs.
    SimApp* process(const std::string& name) const;

  private:
    bool handleKey(const Event& keyDown);
    SimApp& ensureProcess(const std::string& name, const std::string& bundleIdentifier);

    Desktop& desktop_;
    std::vector<uint32_t> missionControlWindows_;
};

}  // namespace mac::sim
