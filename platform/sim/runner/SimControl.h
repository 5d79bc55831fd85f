#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"

namespace mac::sim {

class Desktop;
class SimHome;

// What other processes of the session ask of the running simulated Mac, through distributed
// notifications named "com.corvalen.sim." and a verb:
//   open        "-a NAME", "-b IDENTIFIER" (tab-separated): opens or reopens a simulated app
//   privacy     the privacy database changed (tccutil reset): permissions are read again
//   report      PATH: writes what the simulated Mac shows (front app, windows, the focused text
//               through Accessibility, the privacy switches, the pasteboard, the login item,
//               natural scrolling, and Corvalen's own windows with their labelled elements and
//               how far their scroll areas are scrolled) as JSON to PATH
//   picture     PATH: writes the picture the screen should show now to PATH
class SimControl {
  public:
    struct Hooks {
        // Corvalen was opened again.
        std::function<void()> reopenCorvalen;
        // Writes the expected picture; false when it cannot.
        std::function<bool(const std::string& path)> writePicture;
        // Where the viewer puts the screen: pixels per point and the screen's origin in the
        // window; nothing without a window.
        std::function<std::vector<double>()> viewerGeometry;
    };

    SimControl(Desktop& desktop, const SimHome& home, Hooks hooks);
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // The applications "open -a" and "open -b" can find, one "name<TAB>identifier" a line,
    // written to the session folder for the tool.
    static std::string appListFile(const SimHome& home);

    // Applies the privacy database to the desktop's permissions; and stores them there.
    void loadPermissions();
    void savePermissions();
    // Grants the named permissions ("accessibility", "screen-recording", "automation").
    void grant(const std::vector<std::string>& names);
    // The privacy database as it is now (nothing when it has no file yet), and that database put
    // back and applied: what a run granted is taken back after it.
    std::optional<std::string> permissionsFound() const;
    void putBackPermissions(const std::optional<std::string>& found);

    // The output volume kept in the home's system folder: read at boot, written at every change,
    // so that it outlives a restart (or a crash) of the simulated Mac as a Mac's volume does.
    static std::string volumeFile(const SimHome& home);
    void loadVolume();
    // The keyboard layout the user chose in System Settings, kept in the home's preferences as a
    // Mac keeps it: put in use at boot.
    void loadKeyboardLayout();
    // Whether Corvalen opens at login, kept in the home's system folder like the permissions:
    // read at boot, written whenever Corvalen registers or unregisters itself.
    static std::string loginItemFile(const SimHome& home);
    void loadLoginItem();

  private:
    void open(const std::string& request);
    void writeReport(const std::string& path);
    void saveVolume();

    Desktop& desktop_;
    const SimHome& home_;
    Hooks hooks_;
    std::vector<NotificationObserver> observers_;
};

}  // namespace mac::sim
