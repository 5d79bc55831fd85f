/*
 * Builds a one-line practice field and ticks off tasks by watching where its selection lands. Each
 * selection change is converted from byte offsets to UTF-16 units and passed to `check`, which
 * completes tasks through pointers to the box's own members. Completion is one-way, so comparing
 * the count before and after is enough to report progress.
 */
#include "main/onboarding/PracticeBox.h"

#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// UTF-16 units in the first `bytes` bytes of UTF-8 text.
int64_t utf16Length(const std::string& text, size_t bytes) {
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte of 0xF0 or more starts a
    // character that takes a surrogate pair. So "é" (C3 A9) counts 1 and a four-byte emoji counts
    // 2.
    int64_t units = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

PracticeBox::Task::Task(const std::string& text) {
    icon = mac::ImageView::make(mac::Picture::symbol("circle", "To do").value_or(mac::Picture()));
    icon->setContentTintColor(mac::Color::label());
    icon->setFixedWidth(15);
    icon->setFixedHeight(15);
    auto label = mac::TextField::label(text);
    label->setFont(mac::Font::system(13));
    row = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, label});
    row->setSpacing(8);
}

void PracticeBox::Task::complete() {
    if (done_)
        return;
    done_ = true;
    icon->setImage(mac::Picture::symbol("checkmark.circle.fill", "Done").value_or(mac::Picture()));
    icon->setContentTintColor(ReadableColours::done());
}

PracticeBox::PracticeBox() {
    textView = std::make_shared<mac::TextView>(mac::Rect{0, 0, 420, 34});
    textView->setString(std::string(line));
    textView->setFont(mac::Font::system(13));
    textView->setTextContainerInset({8, 8});
    textView->setDrawsBackground(true);
    textView->setBackgroundColor(mac::Color::textBackground());
    // The caret starts inside the line, after "Put the ", away from both ends.
    textView->setSelectedRange({8, 0});

    view = std::make_shared<mac::View>(mac::Rect{0, 0, 460, 36});
    LayerColours::paint(view, std::nullopt, mac::Color::separator());
    view->layer()->cornerRadius = 8;
    view->layer()->borderWidth = 1;
    view->layer()->masksToBounds = true;
    view->setFixedWidth(460);
    view->setFixedHeight(36);
    textView->setFrame({0, 0, 460, 36});
    textView->setAutoresizingMask(mac::Autoresizing::widthSizable | mac::Autoresizing::heightSizable);
    view->addSubview(textView);

    // Set last, so that placing the first caret above doesn't reach the handler.
    textView->setOnSelectionChange([this](mac::TextView&) { textViewDidChangeSelection(); });
}

PracticeBox::~PracticeBox() {
    // The text view is shared and can outlive this box, while its handler holds a plain `this`.
    textView->setOnSelectionChange(nullptr);
}

int PracticeBox::completed() const {
    return int(end.done()) + int(home.done()) + int(select.done());
}

void PracticeBox::check(mac::TextRange range, int64_t length, const Tasks& tasks) {
    auto [end, home, select] = tasks;
    if (range.length == 0 && range.location == length)
        end->complete();
    // Home counts only after End, so a caret that merely starts at 0 ticks nothing. In the 51-unit
    // practice line, {51, 0} completes `end` and a later {0, 0} completes `home`.
    if (range.length == 0 && range.location == 0 && end->done()) {
        home->complete();
        return;
    }
    // The selection may start anywhere before the end: {8, 43} and {0, 51} both complete `select`,
    // whether or not the other tasks are done.
    if (range.length > 0 && range.location + range.length == length && range.location < length)
        select->complete();
}

void PracticeBox::textViewDidChangeSelection() {
    const int before = completed();
    const std::string text = textView->string();
    const auto selection = textView->selectedRange();
    const int64_t location = utf16Length(text, selection.location);
    // The length is the difference of two converted offsets, since a byte count would be too long
    // for text beyond ASCII.
    check({location, utf16Length(text, selection.end()) - location}, utf16Length(text, text.size()), tasks());
    if (completed() != before && onProgress)
        onProgress();
}

}  // namespace cv
