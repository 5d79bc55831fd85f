#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

struct RunningApp;

// The "New" menu end to end: the application's own document maker, then Finder's context menu
// with the extension's "New" › "Text Document", clicked with synthetic mouse events and found
// through Accessibility. Runs in the folder "New Item Test" of the run's folder.
class NewItemTest {
  public:
    static constexpr const char* madeCheck =
        "Right-click › New: makes New Text Document.txt, then (2), and a blank document";
    static constexpr const char* menuCheck =
        "Right-click › New: Finder's menu makes a Text Document in the folder";
    static constexpr const char* folderName = "New Item Test";

    explicit NewItemTest(RunningApp& app) : app_(app) {}

    // The part "newitem" of the self-test.
    static SelfTestPart part(RunningApp& app);

    void run(const std::filesystem::path& runFolder);

    // The menu items of a menu element: its children whose role is "AXMenuItem", in order.
    static std::vector<mac::AXElement> items(const mac::AXElement& menu);
    // The frame of the scroll area (larger than 80 by 80 points) furthest to the right inside
    // the window, searched to depth 5 without looking inside a scroll area it takes.
    static std::optional<mac::Rect> rightmostScrollArea(const mac::AXElement& window);

    // Right-clicks at `at` (screen coordinates, top left origin) and chooses New › Text Document
    // in the menu that opens; what went wrong when it could not.
    std::optional<std::string> chooseTextDocument(mac::Point at);

  private:
    void documentsCheck(const std::filesystem::path& folder);
    void finderMenuCheck(const std::filesystem::path& folder);

    RunningApp& app_;
};

}  // namespace cv
