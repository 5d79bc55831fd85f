/*
 * Builds the contents of the process table's cells once, in the constructors, from the group or
 * figure they are given. Nothing here takes new data afterwards, so a changed process needs a new
 * cell. Later calls only place the contents within the current bounds and, for the name cell,
 * recolour the flag when the row's state changes.
 */
#include "main/taskmanager/ProcessCells.h"

#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/ProcessRows.h"
#include "main/taskmanager/TMFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/StackView.h"

namespace cv {

NameCell::NameCell(const ProcessGroup& group, TMFont& fonts) {
    auto icon = std::make_shared<mac::ImageView>();
    // The group's own icon comes first, then the tinted gear. If neither exists the view stays
    // empty, but its fixed width still keeps the names aligned.
    if (group.icon)
        icon->setImage(mac::Picture(*group.icon, mac::Size{fonts.s(18), fonts.s(18)}));
    else if (auto gear = mac::Picture::symbol("gearshape"))
        icon->setImage(*gear), icon->setContentTintColor(ReadableColours::secondarySymbol());
    icon->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    icon->setFixedWidth(fonts.s(18));
    icon->setFixedHeight(fonts.s(18));
    const std::string text = ProcessRows::nameText(group);
    auto name = mac::TextField::label(text);
    name->setFont(fonts.ui(13));
    // layout() can give the stack less than its fitting width, and a long name then loses its end.
    name->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
    name->setHuggingPriority(200, mac::LayoutAxis::horizontal);
    auto stack = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, name});
    stack->setSpacing(7);
    // Exited wins over not responding, so a group with both marks shows one flag.
    if (group.exited) {
        // An ended process that its parent has not collected yet: greyed, and said so, in the
        // grey of secondary text so that it still reads.
        name->setTextColor(ReadableColours::secondaryText());
        icon->setAlphaValue(0.5);
        auto flag = mac::TextField::label("Exited");
        flag->setFont(fonts.ui(11, mac::FontWeight::medium));
        flag->setTextColor(ReadableColours::secondaryText());
        stack->addArrangedSubview(flag);
    } else if (group.notResponding) {
        auto flag = mac::TextField::label("Not responding");
        flag->setFont(fonts.ui(11, mac::FontWeight::medium));
        flag->setTextColor(ReadableColours::warning());
        stack->addArrangedSubview(flag);
        // Only this flag is stored, so the "Exited" one keeps its grey when the row is selected
        // and flag() stays null for it.
        flag_ = flag;
    }
    stack_ = stack;
    addSubview(stack_);
    setAccessibilityElement(true);
    // The cell is a single accessibility element, so its label has to carry the state that the
    // flag shows.
    setAccessibilityLabel(group.exited          ? text + ", exited"
                          : group.notResponding ? text + ", not responding"
                                                : text);
}

// The flag's orange reads on the window's ground and on a selected row's grey highlight; on the
// accent highlight it takes the emphasized ink.
void NameCell::rowStateDidChange() {
    if (flag_)
        flag_->setTextColor(backgroundStyle() == mac::BackgroundStyle::emphasized
                                ? mac::TableView::emphasizedInk()
                                : ReadableColours::warning());
}

void NameCell::layout() {
    const mac::Size fit = stack_->fittingSize();
    // In a cell 100 wide, contents that want 150 get 96, leaving 2 on each side; below 4 the width
    // stops at 0 instead of going negative.
    const double width = std::min(fit.width, std::max(0.0, bounds().width() - 4));
    // The icon starts where the column's title does.
    stack_->setFrame({2, (bounds().height() - fit.height) / 2, width, fit.height});
}

double ValueCell::heatOpacity(int heat) {
    static constexpr double opacity[] = {0, 0.1, 0.2, 0.34};
    // The clamp keeps the index inside the table: -1 gives 0 and 7 gives 0.34.
    return opacity[std::clamp(heat, 0, 3)];
}

ValueCell::ValueCell(const std::string& text, int heat, TMFont& fonts) : heat_(heat) {
    setWantsLayer(true);
    // The orange is resolved for the appearance in force now, since the layer is handed a finished
    // colour. Level 0 has opacity 0 and so shows no ground.
    layer()->backgroundColor =
        mac::Color::systemOrange().withAlpha(heatOpacity(heat)).resolved(effectiveAppearance());
    label_ = mac::TextField::label(text);
    label_->setAlignment(mac::TextAlignment::right);
    // From level 2 the figure is also semibold, so high heat does not rest on colour alone.
    label_->setFont(fonts.digits(12, heat >= 2 ? mac::FontWeight::semibold : mac::FontWeight::regular));
    addSubview(label_);
    setAccessibilityElement(true);
    setAccessibilityLabel(text);
}

void ValueCell::layout() {
    const mac::Size fit = label_->fittingSize();
    // The figure ends where the column's right-aligned title does.
    const double width = std::min(fit.width, std::max(0.0, bounds().width()));
    // A figure 50 wide in a cell of 80 starts at 30; one wider than the cell starts at 0 and gets
    // the cell's full width.
    label_->setFrame({bounds().width() - width, (bounds().height() - fit.height) / 2, width, fit.height});
}

}  // namespace cv
