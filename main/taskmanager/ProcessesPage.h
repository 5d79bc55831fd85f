#pragma once

#include <memory>
#include <string>

#include "main/core/look/ClosureButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// The Processes page's views: the title, the search field, the End task button, the summary
// line and the table with its three columns and row menu. The task manager fills and answers
// them; the page only lays them out.
class ProcessesPage : public mac::View {
  public:
    ProcessesPage(TMFont& fonts, const std::string& filter, const std::string& sortKey, bool sortAscending);

    std::shared_ptr<mac::TextField> title;
    std::shared_ptr<mac::SearchField> search;
    std::shared_ptr<ClosureButton> endButton;
    std::shared_ptr<mac::TextField> summary;
    std::shared_ptr<mac::TableView> table;
    std::shared_ptr<mac::ScrollView> scroll;

    bool isFlipped() const override { return true; }
    void layout() override;
    std::string className() const override { return "ProcessesPage"; }

  private:
    double searchWidth_;
};

}  // namespace cv
