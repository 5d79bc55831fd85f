#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/placement/DragSnap.h"
#include "main/selftest/SelfTestParts.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

struct RunningApp;

// The self-test part "textedit": the fixes that act on an ordinary document window, driven in
// TextEdit with synthetic keys and clicks — Home and End, the Fn arrows, the per-application
// switch, Control as Command, § as forward Delete, keyboard snapping and moving between screens,
// the green and red buttons and Alt+F4. A TextEdit the user has open is left alone.
class TextEditTest {
  public:
    static constexpr const char* fileName = "home-end.txt";
    static constexpr const char* fileText = "first line\nsecond line";

    explicit TextEditTest(RunningApp& app) : app_(app) {}

    // The row of the driver's part table.
    static SelfTestPart part(RunningApp& app);
    // The result names of a passing run, in order, and those written only on a failure.
    static std::vector<std::string> checkNames();
    static std::vector<std::string> failureNames();

    void run(const std::filesystem::path& folder);

    // Whether `frame` sits in the zone of `area`; quarters also count with a height of their own
    // when the width and the outer corner match and the frame stays inside the area.
    static bool at(const std::optional<mac::Rect>& frame, DragSnap::Zone zone, const mac::Rect& area);

  private:
    std::string value() const;
    std::optional<size_t> screenIndex() const;
    void check(const std::string& name, bool passed, const std::string& detail = {});
    void pause(double seconds);
    std::string caretDetail() const;
    std::string selectionDetail() const;
    bool rangeIs(int64_t location) const;

    void homeEnd();
    void fnArrowsAndExclusion();
    void ctrlAsCommand();
    void sectionDelete();
    // Sections 5 to 7; false when the window cannot be found, which ends the test.
    bool snapping();
    void otherScreen(const mac::Rect& before);
    void greenButton(const mac::Rect& before, const mac::Rect& area);
    void closeButton();
    void altF4(const std::string& textEdit, const std::filesystem::path& file);

    RunningApp& app_;
    int32_t pid_ = 0;
    mac::AXElement element_;
    mac::AXElement text_;
    mac::AXElement window_;
};

}  // namespace cv
