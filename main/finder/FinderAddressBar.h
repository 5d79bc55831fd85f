#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/keys/AddressBar.h"
#include "main/core/keys/PointerWatcher.h"
#include "main/finder/PanelGoTo.h"
#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/TextCompare.h"
#include "platform/ui/Event.h"

namespace mac {
class Window;
class TextField;
class StackView;
}  // namespace mac

namespace cv {

// The address bar of the Finder keys: a slim floating bar laid across the top of Finder's front
// window (or of another application's open or save panel) showing the folder's path selected.
// The user types or pastes a path, with completion from a short list of the folder's entries,
// and Return takes Finder (or the panel) there through its own Go to Folder. The bar is a
// non-activating panel: Finder stays active, and while the bar shows the event tap hands it
// every key through `forward`. Main thread only.
class FinderAddressBar : public AddressBar, public PointerWatcher {
  public:
    // `countUse` counts one use of the Finder keys when the bar takes the user somewhere.
    FinderAddressBar(std::function<void()> countUse, mac::RunLoop& loop);
    ~FinderAddressBar() override;
    FinderAddressBar(const FinderAddressBar&) = delete;
    FinderAddressBar& operator=(const FinderAddressBar&) = delete;

    // The bar's geometry.
    static constexpr double inset = 8;
    static constexpr double minimumWidth = 320;
    static constexpr double height = 40;
    static constexpr double belowFinderTop = 52;
    static constexpr double belowPanelTop = 8;

    static constexpr const char* hintText = "Enter to go · Esc";
    static constexpr const char* finderPlaceholder = "Type a folder path, like ~/Documents";
    static constexpr const char* panelPlaceholder = "Paste or type a folder path, like ~/Documents";

    // --- What the event tap calls.
    // While the bar shows, queues the key's delivery to the bar and answers true at once.
    bool forward(const mac::Event& event) override;
    // Lays the bar over Finder's front window; false when there is none to lie over.
    bool showOverFinder() override;
    // The frame (window-server coordinates) of that application's open or save panel: its
    // focused window, or a sheet among that window's children; nothing when it shows none.
    std::optional<mac::Rect> fileDialog(int32_t pid) override;
    // Lays the empty bar 8 points below the top of an open or save panel.
    void showOverPanel(mac::Rect panel, int32_t pid) override;

    // Hides the bar and its list.
    void close(bool returnToFinder = true);

    // A press anywhere but on the bar or its list closes the bar, as a click elsewhere does:
    // also one that another fix takes (a modifier drag, the green button) and that so never
    // reaches an application, since the window it lies over may move from under it.
    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;

    // --- What the self-test and tests read.
    const std::string& lastShownPath() const { return lastShownPath_; }
    const std::string& lastGoTo() const { return lastGoTo_; }
    std::string typedText() const;
    bool hasKeyboard() const;
    bool inDialog() const { return inDialog_; }
    const std::vector<std::string>& suggestions() const { return suggestions_; }
    std::optional<int> highlighted() const { return highlighted_; }
    std::string hint() const;
    bool listShowing() const;
    mac::Window* panel() const { return panel_.get(); }
    mac::Window* listPanel() const { return listPanel_.get(); }

  private:
    void build();
    void place(mac::Rect over, double belowTop);
    void showPanel();
    void deliver(const mac::KeyEvent& event);
    bool keyEquivalent(const mac::KeyEvent& event);
    bool command(std::string_view command);
    void textChanged();
    void refreshSuggestions();
    void showList();
    void hideList();
    void moveHighlight(int step);
    std::string completed(const std::string& name) const;
    void go(std::string_view text);
    void refuse(const std::string& message);
    void setHint(const std::string& text, bool error);
    void resignedKey();
    bool validHighlight() const;

    std::function<void()> countUse_;
    mac::RunLoop& loop_;
    std::shared_ptr<mac::Window> panel_;
    std::shared_ptr<mac::Window> listPanel_;
    std::shared_ptr<mac::TextField> field_;
    std::shared_ptr<mac::TextField> hint_;
    std::shared_ptr<mac::StackView> list_;
    std::vector<std::string> suggestions_;
    std::optional<int> highlighted_;
    int32_t finderPID_ = 0;
    std::string lastShownPath_;
    std::string lastGoTo_;
    bool inDialog_ = false;
    mac::NameOrder naturalOrder_;
    PanelGoTo panelGoTo_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
