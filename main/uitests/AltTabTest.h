#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "platform/Accessibility.h"
#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/Workspace.h"

namespace cv {

struct RunningApp;

// The self-test part "alttab": the window switcher driven with its real modifier and keys on
// TextEdit test documents — the switch itself, two windows in one place, Snap Assist after a
// left snap, the red ✕ on a tile and forward Delete, and a minimised Finder window listed and
// brought back — with the switcher's own layout checks in between. A TextEdit the user has open
// is left alone.
class AltTabTest {
  public:
    explicit AltTabTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();
    static std::vector<std::string> failureNames();

    void run(const std::filesystem::path& folder);

  private:
    std::string frontTitle() const;
    std::vector<std::string> testWindows() const;
    static std::optional<mac::AXElement> testWindow(const mac::AXElement& app, const std::string& title);
    void check(const std::string& name, bool passed, const std::string& detail = {});
    void report(const std::string& line);
    void pause(double seconds);
    bool stopped() const;
    // Posts one mouse event with the modifier's flag; nothing after a stop.
    void mouse(mac::EventType type, mac::Point at);
    void holdModifier();
    // Let go of the modifier: posted also after a stop, so that no key stays held.
    void releaseModifier();
    void open(const std::string& name);

    void switchToPrevious();
    void typeToSearch();
    void windowlessApp();
    void picturesAsChosen();
    void samePlace();
    void snapAssist();
    void closeFromSwitcher();
    void minimiseFinderWindow(const std::filesystem::path& folder);
    void layoutAndMinimised(const std::filesystem::path& folder);
    void cleanUp();

    RunningApp& app_;
    std::filesystem::path folder_;
    std::string textEdit_;
    std::optional<mac::RunningApplication> textEditApp_;
    mac::AXElement element_;
    uint16_t modifierKey_ = 58;
    uint64_t modifierFlag_ = 0x80000;
    bool useCommand_ = false;
    bool modifierHeld_ = false;
    std::vector<std::string> after1_;
    std::optional<mac::AXElement> minimised_;
};

}  // namespace cv
