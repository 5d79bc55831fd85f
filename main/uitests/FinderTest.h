#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/selftest/SelfTestParts.h"
#include "platform/Accessibility.h"

namespace cv {

struct RunningApp;

// Finder's Explorer keys end to end: cut and paste, F2, Delete, Enter, Backspace, Option with
// the arrows, a new folder, the address bar, Shift+Delete, Copy path and the Inspector, each
// pressed as the user would in the run's folder and read back from the files and from Finder's
// windows.
class FinderTest {
  public:
    explicit FinderTest(RunningApp& app) : app_(app) {}

    // The part "finder" of the self-test.
    static SelfTestPart part(RunningApp& app);

    void run(const std::filesystem::path& folder);

  private:
    bool cutAndPaste();
    void renameAndDelete();
    void enterOpens();
    void backspace();
    void moreKeys();
    void addressBar();
    void cutAndPastePath(const std::string& expectedPath);
    void suggestionsAndHint();
    void fourAndEscape();
    void shiftDelete();
    void copyPath();
    void inspector();

    // The title of Finder's focused window; absent when it cannot be read.
    std::optional<std::string> frontTitle() const;
    // Whether Finder's focused window is a dialog or carries a sheet.
    bool sheetShowing() const;
    int finderWindowCount() const;
    void check(const std::string& name, bool passed, const std::string& detail = {});
    void press(uint16_t code, uint64_t flags);
    bool waitFor(double seconds, const std::function<bool()>& condition);
    void pause(double seconds);

    RunningApp& app_;
    std::filesystem::path folder_;
    std::filesystem::path folderA_;
    std::filesystem::path folderB_;
    std::optional<mac::AXElement> finder_;
    std::optional<std::string> firstTitle_;
};

}  // namespace cv
