#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/core/app/MainTask.h"
#include "main/uitests/LayoutRules.h"
#include "main/uitests/LookRules.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class ExplorerLog;

// The UI explorer's inspections of one window: still there, big enough, on a screen and opaque;
// labels cut off or shortened and controls past the edge; its picture; what happens at its
// smallest size and stretched over the screen. Every finding becomes a log line.
class WindowChecks {
  public:
    WindowChecks(ExplorerLog& log, std::filesystem::path pictureFolder)
        : log_(log), pictureFolder_(std::move(pictureFolder)), look_(log), layout_(log) {}

    // The view and everything inside it, depth first, each view before the views inside it.
    static std::vector<mac::View*> allViews(mac::View* root);
    // A readable name for a view: its accessibility label, a button's title, a label near it,
    // else its class name.
    static std::string label(mac::View& view);
    // A file-name stem: "Keyboard & Mouse" gives "keyboard-mouse".
    static std::string slug(const std::string& text);
    // The first `limit` characters of the text.
    static std::string firstCharacters(const std::string& text, size_t limit);
    // The same with "…" when there were more.
    static std::string shortened(const std::string& text, size_t limit);

    void check(mac::Window& window, const std::string& name);
    void checkText(mac::Window& window, const std::string& page);
    // Text cut or hard to read, and rows, tiles or cards over each other, on the window as drawn;
    // with `layout`, also the rules of layout and type. The system's own alerts are held to the
    // first rules only: their layout is the system's.
    void checkLook(mac::Window& window, const std::string& page, bool layout = true) {
        look_.check(window, page);
        if (layout)
            layout_.check(window, page);
    }
    // Notes a page of a paged window (the settings window, the task manager, the welcome guide);
    // `finishPages` compares the pages of each window noted since the last call.
    void recordPage(mac::Window& window, const std::string& page) { layout_.recordPage(window, page); }
    void finishPages() { layout_.finishPages(); }
    // Writes the whole window, title bar included, at twice its size as "<name>.png".
    void picture(mac::Window& window, const std::string& name);
    // Wrapping labels of more than 20 characters, by text, with their widths.
    static std::map<std::string, double> wrappedWidths(mac::Window& window);

    // Opens every closed options fold of a settings page, one press at a time (at most 40).
    MainTask expandFolds(mac::Window& window);
    // A resizable window at its smallest size, then filling its screen, then back.
    MainTask resizeChecks(mac::Window& window, std::string name, std::string page);

    const std::filesystem::path& pictureFolder() const { return pictureFolder_; }

  private:
    ExplorerLog& log_;
    std::filesystem::path pictureFolder_;
    LookRules look_;
    LayoutRules layout_;
};

}  // namespace cv
