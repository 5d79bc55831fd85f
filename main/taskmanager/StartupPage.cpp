/*
 * Builds the startup page as a snapshot and answers the table's questions about it. The
 * constructor lists the startup items, copies the memory and CPU of the given process groups into
 * a map by group key, and wires the table to cell(). For a row, cell() looks the item up through
 * usageOf(), and whether usage is found decides both the status text and the impact rating.
 * Nothing here refreshes later, so newer figures need a new page. Layout works from the top and
 * bottom edges towards the list in between.
 */
#include "main/taskmanager/StartupPage.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/ProcessRows.h"
#include "main/taskmanager/TMFont.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

// A cell holding one text field, 2 points in from the leading edge and centred vertically. The
// text keeps its own colour (an impact's red, orange or green) except on the emphasized highlight
// of a selected row, where it takes the emphasized ink.
class CentredCell : public mac::TableCellView {
  public:
    explicit CentredCell(std::shared_ptr<mac::TextField> field) : field_(std::move(field)) {
        addSubview(field_);
    }
    const mac::TextField& field() const { return *field_; }
    // Asks for far more height than a row has; layout() then centres the text in whatever bounds
    // the cell is given.
    double heightForWidth(double) const override { return 1e6; }
    void layout() override {
        const mac::Rect b = bounds();
        const mac::Size size = field_->fittingSize();
        // Long text gets the cell's width less the 2-point inset: a 120-point text in a 100-point
        // cell is set 98 wide. The inner maximum keeps the width from going negative in a cell
        // narrower than 2 points.
        const double width = std::min(size.width, std::max(0.0, b.width() - 2));
        field_->setFrame({2, (b.height() - size.height) / 2, width, size.height});
    }
    std::string className() const override { return "CentredCell"; }

  protected:
    void rowStateDidChange() override {
        // The colour is remembered at the first state change, before this method sets one itself.
        // Read any later, it could be the emphasized ink, and the row would keep that ink after
        // losing its highlight. A colour given to the field after that first change is overwritten
        // at the next one.
        if (!ownColour_)
            ownColour_ = field_->textColor();
        field_->setTextColor(backgroundStyle() == mac::BackgroundStyle::emphasized
                                 ? mac::TableView::emphasizedInk()
                                 : *ownColour_);
    }

  private:
    std::shared_ptr<mac::TextField> field_;
    std::optional<mac::Color> ownColour_;
};

// The name cell: the icon and the name side by side, filling the cell.
class StackCell : public mac::View {
  public:
    explicit StackCell(std::shared_ptr<mac::StackView> stack) : stack_(std::move(stack)) {
        addSubview(stack_);
    }
    double heightForWidth(double) const override { return 1e6; }
    void layout() override {
        const mac::Rect b = bounds();
        // The stack takes the full width, so a long name has an edge to truncate against, but just
        // its own fitting height, centred like the text of the other columns.
        const double height = stack_->fittingSize().height;
        stack_->setFrame({0, (b.height() - height) / 2, b.width(), height});
    }
    std::string className() const override { return "StackCell"; }

  private:
    std::shared_ptr<mac::StackView> stack_;
};

// Sets the font before wrapping, because the cell measures the field with fittingSize() when it
// lays out.
std::shared_ptr<mac::View> centred(std::shared_ptr<mac::TextField> field, TMFont& fonts) {
    field->setFont(fonts.ui(13));
    return std::make_shared<CentredCell>(std::move(field));
}

// An item that is not running gets the quiet secondary colour, since it has no impact to rank. The
// return after the switch covers a value outside the four cases.
mac::Color impactColour(StartupItems::Impact impact) {
    switch (impact) {
        case StartupItems::Impact::high:
            return mac::Color::systemRed();
        case StartupItems::Impact::medium:
            return mac::Color::systemOrange();
        case StartupItems::Impact::low:
            return mac::Color::systemGreen();
        case StartupItems::Impact::notRunning:
            return ReadableColours::secondaryText();
    }
    return ReadableColours::secondaryText();
}

}  // namespace

// The items are read from disk in the initializer list, on the caller's thread, so the page exists
// only after the folders have been read.
StartupPage::StartupPage(const std::vector<ProcessGroup>& groups, TMFont& fonts)
    : fonts_(fonts), items_(StartupItems::list()) {
    // Keyed the way usageOf() asks: by application path or by "proc:" and a process name. If two
    // groups shared a key, the later one would win.
    for (const auto& g : groups)
        usage_[g.key] = {g.memory, g.cpu};

    title = mac::TextField::label("Startup apps");
    title->setFont(fonts.ui(22, mac::FontWeight::bold));
    description = mac::TextField::wrappingLabel(
        "Background items that apps have added to start when you log in. To stop one, open Login Items and "
        "turn it off under \u201cAllow in the Background\u201d; apps that open in a window at login are "
        "listed "
        "there too.");
    description->setFont(fonts.ui(11));
    description->setTextColor(ReadableColours::secondaryText());
    button = ClosureButton::make("Open Login Items\u2026", [] { mac::Workspace::openURL(loginItemsURL); });
    button->setBezelStyle(mac::BezelStyle::push);
    button->setFont(fonts.ui(13));
    note = mac::TextField::label(
        "Corvalen itself: Settings \u203a General \u203a Start Corvalen when you log in.");
    note->setFont(fonts.ui(11));
    note->setTextColor(ReadableColours::secondaryText());

    table = std::make_shared<mac::TableView>();
    table->setRowHeight(fonts.s(28));
    table->setAllowsMultipleSelection(false);
    const mac::Font header = fonts.ui(12, mac::FontWeight::semibold);
    table->addColumn({"name", "Name", fonts.s(196), 20, mac::TextAlignment::left, header, "", true});
    table->addColumn(
        {"publisher", "Publisher", fonts.s(140), 20, mac::TextAlignment::left, header, "", true});
    table->addColumn({"status", "Status", fonts.s(84), 20, mac::TextAlignment::left, header, "", true});
    table->addColumn(
        {"impact", "Startup impact", fonts.s(100), 20, mac::TextAlignment::left, header, "", true});
    // Both callbacks hold a plain pointer to this page, so the table must not ask for rows once
    // the page is gone. The row count is the size of items_, which makes a table row an index into
    // it.
    table->dataSource().numberOfRows = [this] { return static_cast<int>(items_.size()); };
    table->dataSource().viewFor = [this](const mac::TableColumn& column, int row) {
        return cell(column.identifier, row);
    };
    scroll = std::make_shared<mac::ScrollView>();
    scroll->setHasVerticalScroller(true);
    scroll->setDrawsBackground(false);
    scroll->setDocumentView(table);

    emptyLabel = mac::TextField::label("No background items from other apps.");
    emptyLabel->setFont(fonts.ui(13));
    emptyLabel->setTextColor(ReadableColours::secondaryText());
    // Shown just when the list is empty; layout() places it over the empty table area.
    emptyLabel->setHidden(!items_.empty());

    for (const auto& view : std::initializer_list<std::shared_ptr<mac::View>>{title, button, description,
                                                                              note, scroll, emptyLabel})
        addSubview(view);
    // Comes last, when the items, the columns and both data source callbacks are in place.
    table->reloadData();
}

// An application path is tried first, then the file name of the program. A program at
// "/usr/local/bin/syncd" is looked up as "proc:syncd". An item whose application is not among the
// groups can therefore still be found through its process name.
std::optional<StartupPage::Usage> StartupPage::usageOf(const StartupItem& item) const {
    if (item.appPath)
        if (auto it = usage_.find(*item.appPath); it != usage_.end())
            return it->second;
    const std::string name = std::filesystem::path(item.program).filename().string();
    if (auto it = usage_.find("proc:" + name); it != usage_.end())
        return it->second;
    return std::nullopt;
}

std::shared_ptr<mac::View> StartupPage::cell(const std::string& column, int row) {
    // A row outside the list gets an empty view, so the table receives a view for whatever row it
    // asks.
    if (row < 0 || row >= static_cast<int>(items_.size()))
        return std::make_shared<mac::View>();
    const StartupItem& item = items_[row];
    const auto usage = usageOf(item);
    if (column == "name") {
        mac::Picture picture =
            item.icon ? mac::Picture(*item.icon) : mac::Picture::symbol("gearshape").value_or(mac::Picture());
        auto image = mac::ImageView::make(picture);
        // The tint is for the fallback symbol; an application's own icon keeps its colours.
        if (!item.icon)
            image->setContentTintColor(ReadableColours::secondarySymbol());
        image->setFixedWidth(fonts_.s(18));
        image->setFixedHeight(fonts_.s(18));
        const std::string shown = ProcessRows::shownName(item.name);
        // Folded jobs show their number: a count of 3 reads "Name (3 items)", a count of 1 just
        // the name.
        auto name = mac::TextField::label(
            item.count < 2 ? shown : shown + " (" + std::to_string(item.count) + " items)");
        name->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        name->setToolTip(ProcessRows::shownName(item.label) + (item.forAllUsers ? " (for all users)" : ""));
        auto stack = mac::StackView::make(mac::LayoutAxis::horizontal, {image, name});
        stack->setSpacing(7);
        return std::make_shared<StackCell>(stack);
    }
    if (column == "publisher") {
        auto label = mac::TextField::label(ProcessRows::shownName(item.publisher));
        label->setTextColor(ReadableColours::secondaryText());
        label->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        return centred(label, fonts_);
    }
    if (column == "status") {
        auto label = mac::TextField::label(usage ? "Running" : "Not running");
        label->setTextColor(usage ? mac::Color::label() : ReadableColours::secondaryText());
        return centred(label, fonts_);
    }
    // Reached for the impact column and any identifier not handled above. Without usage the
    // figures are zero and running is false, so the rating can tell a stopped item from a running
    // one that uses almost nothing.
    const auto impact =
        StartupItems::impact(usage ? usage->memory : 0, usage ? usage->cpu : 0, usage.has_value());
    auto label = mac::TextField::label(std::string(StartupItems::rawValue(impact)));
    label->setTextColor(impactColour(impact));
    return centred(label, fonts_);
}

// The order matters: the button is centred on the title, the description hangs below the title,
// the note is measured from the bottom, and the list takes what is left. With a page 600 high, a
// note 14 high and a description ending at 120, the note starts at 576 and the list runs from 130
// for 440 points.
void StartupPage::layout() {
    const mac::Rect b = bounds();
    const mac::Size titleSize = title->fittingSize();
    title->setFrame({20, 40, titleSize.width, titleSize.height});
    const mac::Size buttonSize = button->fittingSize();
    button->setFrame({b.width() - 20 - buttonSize.width, title->frame().midY() - buttonSize.height / 2,
                      buttonSize.width, buttonSize.height});
    const double textWidth = std::max(0.0, b.width() - 20 - 20);
    description->setFrame({20, title->frame().maxY() + 6, textWidth, description->heightForWidth(textWidth)});
    const mac::Size noteSize = note->fittingSize();
    note->setFrame({20, b.height() - 10 - noteSize.height, noteSize.width, noteSize.height});
    const double top = description->frame().maxY() + 10;
    scroll->setFrame({8, top, std::max(0.0, b.width() - 16), std::max(0.0, note->frame().minY() - 6 - top)});
    const double tableHeight = table->heightForWidth(scroll->frame().width());
    // The table is at least as tall as the scroll view, so a short list still fills the visible
    // area.
    table->setFrame({0, 0, scroll->frame().width(), std::max(tableHeight, scroll->frame().height())});
    const mac::Size emptySize = emptyLabel->fittingSize();
    emptyLabel->setFrame({scroll->frame().midX() - emptySize.width / 2, scroll->frame().minY() + 40,
                          emptySize.width, emptySize.height});
}

}  // namespace cv
