#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace cv {

class FlippedView;

// The notes of an offered update in a scrolling list. A feed may carry thousands of notes, so
// rows are made and laid out only as they come into view: opening the offer costs what the
// first screenful costs, and each scroll what it reveals. A note with a name shows it in bold.
class UpdateNotesList : public mac::ScrollView {
  public:
    UpdateNotesList(std::vector<std::string> notes, double width, double maximumHeight);

    // How many notes have rows so far.
    size_t laidOutRows() const { return next_; }
    size_t noteCount() const { return notes_.size(); }

    void scrollWheel(const mac::MouseEvent& e) override;
    std::string className() const override { return "UpdateNotesList"; }

  private:
    // Adds rows until they reach one view's height below what shows, or the notes run out.
    void fill();

    std::vector<std::string> notes_;
    double width_;
    double maximumHeight_;
    std::shared_ptr<FlippedView> document_;
    std::shared_ptr<mac::StackView> list_;
    double listHeight_ = 0;
    size_t next_ = 0;
};

}  // namespace cv
