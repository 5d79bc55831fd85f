/*
 * Shows update notes in a scroll view whose rows are built in batches. The constructor sets up the
 * stack and makes the first batch, and each wheel event may add another. The running total of row
 * heights drives the list's frame, the document's size and the scroller, so it has to agree with
 * the stack's insets and spacing.
 */
#include "main/onboarding/UpdateNotesList.h"

#include <algorithm>

#include "main/blocks/FlippedView.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

constexpr double updateNotesInset = 10;
constexpr double updateNotesSide = 12;
constexpr double updateNotesSpacing = 6;

std::shared_ptr<mac::TextField> updateNoteRow(const std::string& note, double width) {
    auto [name, text] = WhatsNewController::split(note);
    mac::AttributedString line("");
    const mac::Color colour = mac::Color::label();
    line.append("• ", {.font = mac::Font::system(12), .color = colour});
    if (name)
        line.append(*name + ". ",
                    {.font = mac::Font::system(12, mac::FontWeight::semibold), .color = colour});
    line.append(text, {.font = mac::Font::system(12), .color = colour});
    auto field = mac::TextField::wrappingLabel("");
    field->setAttributedStringValue(line);
    field->setPreferredMaxLayoutWidth(width);
    field->setFixedWidth(width);
    return field;
}

}  // namespace

UpdateNotesList::UpdateNotesList(std::vector<std::string> notes, double width, double maximumHeight)
    : notes_(std::move(notes)), width_(width), maximumHeight_(maximumHeight) {
    list_ = mac::StackView::make(mac::LayoutAxis::vertical);
    list_->setAlignment(mac::StackAlignment::leading);
    list_->setSpacing(updateNotesSpacing);
    list_->setEdgeInsets({updateNotesInset, updateNotesSide, updateNotesInset, updateNotesSide});
    document_ = std::make_shared<FlippedView>(mac::Rect{0, 0, width, 0});
    document_->addSubview(list_);
    setDrawsBackground(false);
    setDocumentView(document_);
    // Filling comes before sizing, because the view's height is the smaller of the list's height
    // and the maximum. Without notes only the insets count, 20 in all.
    fill();
    const double visible = std::min(listHeight_, maximumHeight_);
    setFrameSize({width, visible});
    setFixedWidth(width);
    setFixedHeight(visible);
    scrollTo({0, 0});
}

void UpdateNotesList::fill() {
    // With a maximum height of 200 and the visible part ending at 350, rows are added until the
    // list reaches 550.
    const double wanted = documentVisibleRect().maxY() + maximumHeight_;
    const double rowWidth = width_ - 2 * updateNotesSide;
    bool added = false;
    if (listHeight_ == 0)
        listHeight_ = 2 * updateNotesInset;
    while (next_ < notes_.size() && listHeight_ < wanted) {
        auto row = updateNoteRow(notes_[next_], rowWidth);
        // Spacing counts from the second row on: rows of 15 and 30 bring the height from 20 to 35,
        // then to 71.
        listHeight_ += row->heightForWidth(rowWidth) + (next_ > 0 ? updateNotesSpacing : 0);
        list_->addArrangedSubview(row);
        ++next_;
        added = true;
    }
    if (!added)
        return;
    list_->setFrame({0, 0, width_, listHeight_});
    document_->setFrameSize({width_, listHeight_});
    // Notes still without rows also call for the scroller, even when the list so far just fits.
    setHasVerticalScroller(listHeight_ > maximumHeight_ || next_ < notes_.size());
    setNeedsLayout();
}

void UpdateNotesList::scrollWheel(const mac::MouseEvent& e) {
    // Scrolling goes first so that filling measures from the new position.
    mac::ScrollView::scrollWheel(e);
    fill();
}

}  // namespace cv
