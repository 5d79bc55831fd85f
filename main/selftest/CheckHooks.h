#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "main/switcher/LayoutCheck.h"
#include "platform/Geometry.h"

namespace cv {

struct RunningApp;
struct SwitchableWindow;

// The hooks through which a script looks inside the running application without a full
// self-test: the feature checks ("featurecheck"), the switcher's layout checks ("alttabcheck"),
// the window list with and without pictures ("windowlist", "previewcheck"), and keep on top
// ("keepontop", "keepontopcheck", "keepontopscroll"). Each writes one file in "Library/Logs",
// lines joined by line feeds with none after the last. Main thread only.
class CheckHooks : public HookHandler {
  public:
    explicit CheckHooks(RunningApp& app) : app_(app) {}

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    void featureCheck();
    void altTabCheck();
    void windowList();
    // Writes its file 3 seconds later, with the pictures delivered by then.
    void previewCheck();
    void keepOnTopCheck();
    // Scrolls over the first pin and writes its file 1.1 seconds later; nothing without pins.
    void keepOnTopScroll();

    // The preference keys the feature checks change for a moment, journalled while they run
    // outside a self-test so that a crash in between is put back at the next launch.
    static std::vector<std::pair<std::string_view, std::string_view>> journalledKeys();

    // "PASS", "FAIL" or "SKIP", two blanks and the name; a detail follows in parentheses.
    static std::string resultLine(const LayoutCheck& row);
    // One window of "Corvalen-windows.log".
    static std::string windowLine(size_t index, const SwitchableWindow& window);
    // The smallest rectangle with whole-number edges around `frame`, each value with one decimal.
    static std::string integralFrame(const mac::Rect& frame);
    // Lines joined by line feeds, none after the last.
    static std::string joinedLines(const std::vector<std::string>& lines);

  private:
    // The waiting hooks do not run while the UI explorer runs: its steps would change settings
    // during their waits. Writes the refusal as `topic`'s file and answers true.
    bool refusedWhileExploring(std::string_view topic, const std::string& header);

    RunningApp& app_;
};

}  // namespace cv
