#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "main/core/shortcuts/ShortcutAction.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace cv {

class DesktopArranger;
class FixSwitches;
class Shortcuts;
class SettingsController;
class FoldRow;

// What one fix puts into its group's card on a fix page: its main row (name, description or
// key table, key badge and switch), the fold row that opens its options, the options that must
// be seen even while the fold is closed, and, while the fold is open, the rest of its options.
// Every control that changes what a card shows rebuilds the whole page.
class FixCards {
  public:
    FixCards(SettingsController& controller, FixSwitches& switches, Shortcuts& shortcuts);

    // The views of `fix`, one after another in its card.
    std::vector<std::shared_ptr<mac::View>> rows(Fix fix);

    // The fixes whose card can have option rows.
    static bool hasOptions(Fix fix);
    // The fixes with a single shortcut and nothing else, whose fold row shows only while open.
    static bool isBadgeOnlyFold(Fix fix);
    // The fold row's title and summary for a fix with `shortcuts` shortcut rows.
    std::pair<std::string, std::string> foldText(Fix fix, int shortcuts) const;
    // The open folds: the raw values stored sorted under "settingsOpenOptions". A stored value
    // that is not a list of texts reads as none; entries that are not texts are skipped.
    static std::set<std::string> optionsOpen();
    static void setOptionsOpen(const std::set<std::string>& open);
    // Opens the fold of `fix` when closed and closes it when open, then rebuilds the page.
    void toggleOptions(Fix fix);
    // The badge text of a fix's main row; empty for none.
    static std::string badgeText(Fix fix);

    // The actions of the cards' controls.
    void switchChanged(mac::Control& sender);

  private:
    std::shared_ptr<mac::View> fixRow(Fix fix);
    std::shared_ptr<mac::View> shortcutRow(ShortcutAction action);
    std::shared_ptr<mac::View> shortcutHelpRow();
    std::vector<std::shared_ptr<mac::View>> altTabRows();
    std::shared_ptr<mac::View> previewsRow();
    std::shared_ptr<mac::View> dockSizeRow();
    std::vector<std::shared_ptr<mac::View>> keepOnTopRows();
    std::shared_ptr<mac::View> taskManagerRow();
    // The task manager's shortcut opens Activity Monitor.
    bool usesActivityMonitor() const;
    std::vector<std::shared_ptr<mac::View>> desktopRows();
    std::shared_ptr<mac::View> desktopStatusRow(DesktopArranger& desktop);
    std::shared_ptr<mac::View> statusLine(const std::string& title, const std::string& text);
    std::shared_ptr<FoldRow> foldLine(Fix fix, bool open, int shortcuts, bool dimmed);
    bool searchMatches(const std::vector<std::shared_ptr<mac::View>>& rows) const;
    // Rebuilds the page later from a control's callback, if the controller still exists.
    std::function<void()> reloader() const;

    SettingsController& controller_;
    FixSwitches& switches_;
    Shortcuts& shortcuts_;
};

}  // namespace cv
