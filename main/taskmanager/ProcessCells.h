#pragma once

#include <memory>
#include <string>

#include "main/taskmanager/ProcessGroup.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// The name cell of a process group: its icon (or a gear), its name with the window count, and
// "Not responding" in orange when the application does not answer. On a selected row the flag
// takes a colour that reads on the row's highlight.
class NameCell : public mac::TableCellView {
  public:
    NameCell(const ProcessGroup& group, TMFont& fonts);
    // A cell fills its row.
    double heightForWidth(double) const override { return 1e6; }
    void layout() override;
    std::string className() const override { return "NameCell"; }
    // The "Not responding" flag, or null.
    const mac::TextField* flag() const { return flag_.get(); }

  protected:
    void rowStateDidChange() override;

  private:
    std::shared_ptr<mac::View> stack_;
    std::shared_ptr<mac::TextField> flag_;
};

// A right-aligned figure on an orange ground whose strength shows the heat level (0 to 3).
class ValueCell : public mac::View {
  public:
    ValueCell(const std::string& text, int heat, TMFont& fonts);
    const mac::TextField& label() const { return *label_; }
    int heat() const { return heat_; }
    double heightForWidth(double) const override { return 1e6; }
    void layout() override;
    std::string className() const override { return "ValueCell"; }

    // The orange's opacity at a heat level.
    static double heatOpacity(int heat);

  private:
    std::shared_ptr<mac::TextField> label_;
    int heat_;
};

}  // namespace cv
