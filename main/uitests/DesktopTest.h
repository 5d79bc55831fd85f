#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/finder/DesktopArrange.h"
#include "main/selftest/SelfTestParts.h"
#include "platform/PrefValue.h"

namespace cv {

struct RunningApp;

// The self-test part "desktop": the desktop icon order on the user's real Desktop. A few items
// named "CV test …" go on the Desktop, the desktop order arranges it through Finder, and Finder
// tells where the icons went: from the top left, A to Z, put on a second pass, a gap filled with
// auto arrange off, a dragged icon slid back with it on, a new file placed by itself; afterwards
// the Desktop is as it was. Every read and move goes through the desktop order's Finder
// scripting; no key or click is posted. A user's item is never touched: the test makes its
// items exclusively, removes only those, and writes the desktop down before its first change.
class DesktopTest {
  public:
    explicit DesktopTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    // The seven names in the order of a passing run ("Desktop leaves no trace" last).
    static std::vector<std::string> checkNames();
    // The seven names in their own order, as the SKIP and early failure lines give them.
    static std::vector<std::string> tableNames();
    // The items the test makes on the Desktop.
    static const std::vector<std::string>& itemNames();

    void run();

  private:
    using Desktop = DesktopScripting::Desktop;
    using Positions = DesktopArrange::Positions;

    // The checks after the set-up; false when the first pass could not go on.
    void firstPass();
    void freeSpot();
    void slidesBack();
    void newFileFindsASpot();
    void newDocumentOnDesktop();
    void cleanUp();

    // Makes a test file or the test folder, never over an existing item; false when not made.
    bool make(const std::string& name);
    // Fails every check but "Desktop leaves no trace".
    void failFirstPass(const std::string& detail);

    std::optional<Desktop> read() const;
    std::optional<mac::Point> iconAt(const std::string& name) const;
    bool isHome(const std::string& name) const;
    long long order(const std::string& name) const;
    bool nearSpot(std::optional<mac::Point> at, std::optional<mac::Point> spot) const;

    void check(const std::string& name, bool passed, const std::string& detail);
    bool waitFor(double seconds, const std::function<bool()>& condition);
    void pause(double seconds);

    RunningApp& app_;
    Desktop before_;
    bool wasOn_ = false;
    std::optional<mac::PrefValue> storedAutoArrange_;
    std::optional<Positions> savedKnown_;
    std::vector<std::string> made_;
    // The document the New menu made on the Desktop, once made.
    std::optional<std::string> newDocument_;
    mac::Rect area_;
    mac::Size cell_;
    Positions positions_;
    mac::Point mid_;
};

}  // namespace cv
