#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/Workspace.h"

namespace cv {

class ResultLog;
class SelfTestState;

// What the scripted tests drive the Mac with: keys, text and clicks posted as the user would
// make them, waiting for other applications, and the windows on screen. Every wait runs the main
// run loop, so taps, timers and Corvalen's own windows keep working; once the user has stopped
// the run, every wait shrinks to 0.02 seconds and nothing new is pressed or clicked.
class TestOperations {
  public:
    static constexpr const char* textEditID = "com.apple.TextEdit";
    static constexpr const char* finderID = "com.apple.finder";

    TestOperations(const SelfTestState& state, ResultLog& log) : state_(state), log_(log) {}

    // One key press (down, then up) with exactly `flags`.
    void press(uint16_t code, uint64_t flags);
    // Types the text one whole character at a time: a down-and-up pair for each Unicode
    // character. False, typing nothing, for text that is not UTF-8.
    bool typeText(const std::string& text);
    // One left click at a point in window-server coordinates.
    void click(mac::Point point);
    // Lets the application handle its own events for that long.
    void pumpEvents(double seconds);
    // Waits until `condition` holds or `timeout` passes; answers the condition at the end.
    bool waitFor(double timeout, const std::function<bool()>& condition);

    using WindowCounts = std::map<std::string, int>;
    static WindowCounts onScreenWindows();
    // The owners, sorted, that have more windows on screen now than in `since`.
    static std::vector<std::string> newWindows(const WindowCounts& since);
    // Opens an application without the windows it had when it last quit.
    static mac::OpenConfiguration freshLaunch();
    static std::optional<mac::RunningApplication> runningApp(const std::string& bundleIdentifier);

    // Quits TextEdit, by force when it does not quit within 3 seconds.
    void quitTextEdit();
    // Force-quits a TextEdit whose standard windows all show documents inside one of
    // `testFolders` (test documents are known by their path, never by title).
    void closeLeftoverTestTextEdit(const std::vector<std::filesystem::path>& testFolders);
    void ensureFront(const mac::RunningApplication& app, const std::string& label);
    static std::optional<mac::TextRange> textRange(const mac::AXElement& element);
    void setCaret(const mac::AXElement& element, int64_t position);
    static void closeFinderWindows(const std::set<std::string>& named);
    void select(const std::filesystem::path& item);

  private:
    // Waits for `app` to end, at most `seconds`, giving up after a stop.
    bool waitForEnd(const mac::RunningApplication& app, double seconds);

    const SelfTestState& state_;
    ResultLog& log_;
};

}  // namespace cv
