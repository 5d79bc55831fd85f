#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Geometry.h"

namespace mac::sim {

class Desktop;
class SimApp;
struct SimScreen;

// The system's own user interface that answers the system-wide shortcuts: the Force Quit window
// (Option+Command+Escape, and the Apple menu's "Force Quit…"), Spotlight (Command+Space), the
// screenshot tool (Shift+Command+3 and 5; 4 asks for an area, to the clipboard with Control),
// the emoji picker (Control+Command+Space), Mission Control (Control+Up, F3) and the lock screen
// (Control+Command+Q). Each shows windows owned by its own process, so the window list tells who
// is showing.
class SystemUI {
  public:
    // Process and owner names of the stand-ins, as the window list shows them.
    static constexpr const char* forceQuitOwner = "loginwindow";
    static constexpr const char* spotlightOwner = "Spotlight";
    static constexpr const char* emojiOwner = "CharacterPalette";
    static constexpr const char* lockScreenOwner = "Lock Screen";
    static constexpr const char* areaCaptureOwner = "screencaptureui";

    explicit SystemUI(Desktop& desktop);

    void showForceQuit();
    void toggleSpotlight();
    void toggleEmojiPicker();
    void toggleMissionControl();
    // Shift+Command+3 takes a picture of the whole screen at once; 5 brings up the tool; 4 asks
    // for an area, whose picture goes to the Desktop, or to the clipboard with Control held.
    void screenshot(int key, bool toClipboard = false);
    void lockScreen();

    bool missionControlShowing() const { return !missionControlWindows_.empty(); }
    bool isMissionControlWindow(uint32_t window) const;
    // A click on Mission Control: on a window's picture it brings that window forward; anywhere
    // else it leaves Mission Control.
    void missionControlClick(Point at);
    // Where Mission Control shows each window of a screen, window-server coordinates.
    struct Tile {
        uint32_t window;
        Rect frame;
    };
    std::vector<Tile> missionControlTiles(const SimScreen& screen) const;
    // Pictures taken with Shift+Command+3.
    int screenshotsTaken = 0;

    // The stand-in process with that owner name, when it runs.
    SimApp* process(const std::string& name) const;

  private:
    bool handleKey(const Event& keyDown);
    SimApp& ensureProcess(const std::string& name);
    void pressed(const Event& event);
    void paintMissionControl(cairo_t* cr, const SimScreen& screen) const;

    Desktop& desktop_;
    std::vector<uint32_t> missionControlWindows_;
};

}  // namespace mac::sim
