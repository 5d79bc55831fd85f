#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/core/look/ClosureButton.h"
#include "main/taskmanager/ProcessGroup.h"
#include "main/taskmanager/StartupItems.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// The Startup apps page: what other software starts at login or at boot, with its publisher,
// whether it runs now and its startup impact, and the button to the system's Login Items. A
// snapshot: the items and the usage are taken once, when the page is made.
class StartupPage : public mac::View {
  public:
    static constexpr const char* loginItemsURL =
        "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

    struct Usage {
        uint64_t memory = 0;
        double cpu = 0;
    };

    StartupPage(const std::vector<ProcessGroup>& groups, TMFont& fonts);

    const std::vector<StartupItem>& items() const { return items_; }
    // The usage of an item's application, else of its program's process; none when not running.
    std::optional<Usage> usageOf(const StartupItem& item) const;
    // The cell of one row and column, made afresh.
    std::shared_ptr<mac::View> cell(const std::string& column, int row);

    std::shared_ptr<mac::TextField> title;
    std::shared_ptr<mac::TextField> description;
    std::shared_ptr<ClosureButton> button;
    std::shared_ptr<mac::TextField> note;
    std::shared_ptr<mac::TableView> table;
    std::shared_ptr<mac::ScrollView> scroll;
    std::shared_ptr<mac::TextField> emptyLabel;

    bool isFlipped() const override { return true; }
    void layout() override;
    std::string className() const override { return "StartupPage"; }

  private:
    TMFont& fonts_;
    std::vector<StartupItem> items_;
    std::map<std::string, Usage> usage_;
};

}  // namespace cv
