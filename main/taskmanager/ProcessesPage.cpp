/*
 * Creates the views of the Processes page once, in the constructor, and positions them by hand in
 * `layout`. The layout runs from the top down: title, button and search field on the title's
 * centre line, summary, then the table in its scroll view. Each frame is worked out from one set
 * just before it, so the order of the steps matters.
 */
#include "main/taskmanager/ProcessesPage.h"

#include <cmath>

#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/TMFont.h"

namespace cv {

ProcessesPage::ProcessesPage(TMFont& fonts, const std::string& filter, const std::string& sortKey,
                             bool sortAscending)
    : searchWidth_(fonts.s(200)) {
    title = mac::TextField::label("Processes");
    title->setFont(fonts.ui(22, mac::FontWeight::bold));

    search = mac::SearchField::make();
    search->setPlaceholderString("Search by name");
    search->setStringValue(filter);
    search->setFont(fonts.ui(13));

    // The button starts without an action and disabled; whoever owns the page has to supply both.
    endButton = ClosureButton::make("End Task", nullptr);
    endButton->setBezelStyle(mac::BezelStyle::push);
    endButton->setEnabled(false);
    endButton->setFont(fonts.ui(13));

    summary = mac::TextField::label("");
    summary->setFont(fonts.ui(11));
    summary->setTextColor(ReadableColours::secondaryText());
    // The label starts empty. A fixed height of one line, rounded up, keeps the table below from
    // shifting when text arrives.
    summary->setFixedHeight(std::ceil(fonts.ui(11).lineHeight()));

    table = std::make_shared<mac::TableView>();
    table->setUsesAlternatingRowBackgroundColors(false);
    table->setRowHeight(fonts.s(26));
    table->setAllowsMultipleSelection(false);
    const mac::Font header = fonts.ui(12, mac::FontWeight::semibold);
    // "name" and "memory" are the keys that `ProcessRows::before` tests for; a key it does not
    // know sorts by CPU. Renaming one means changing both places.
    table->addColumn(
        {"name", "Name", fonts.s(280), fonts.s(200), mac::TextAlignment::left, header, "name", true});
    table->addColumn(
        {"cpu", "CPU", fonts.s(80), fonts.s(70), mac::TextAlignment::right, header, "cpu", false});
    table->addColumn(
        {"memory", "Memory", fonts.s(100), fonts.s(70), mac::TextAlignment::right, header, "memory", false});
    table->setSort(sortKey, sortAscending);

    scroll = std::make_shared<mac::ScrollView>();
    scroll->setHasVerticalScroller(true);
    scroll->setDrawsBackground(false);
    scroll->setDocumentView(table);

    for (const auto& view :
         std::initializer_list<std::shared_ptr<mac::View>>{title, search, endButton, summary, scroll})
        addSubview(view);
}

void ProcessesPage::layout() {
    const mac::Rect b = bounds();
    const mac::Size titleSize = title->fittingSize();
    title->setFrame({20, 40, titleSize.width, titleSize.height});
    // Button and search field are centred on the title: a title 28 high has its centre at 54, so a
    // button 20 high starts at 44.
    const double centreY = 40 + titleSize.height / 2;
    const mac::Size buttonSize = endButton->fittingSize();
    endButton->setFrame({b.width() - 20 - buttonSize.width, centreY - buttonSize.height / 2, buttonSize.width,
                         buttonSize.height});
    const double searchHeight = search->fittingSize().height;
    // Placed leftwards from the button's edge, so the button's frame has to be set first.
    search->setFrame({endButton->frame().minX() - 10 - searchWidth_, centreY - searchHeight / 2, searchWidth_,
                      searchHeight});
    const mac::Size summarySize = summary->fittingSize();
    summary->setFrame({20, title->frame().maxY() + 4, std::max(0.0, b.width() - 40), summarySize.height});
    const double top = summary->frame().maxY() + 8;
    // Takes the height that is left above a margin of 8. In a very small window the size stops at
    // zero instead of turning negative.
    scroll->setFrame({8, top, std::max(0.0, b.width() - 16), std::max(0.0, b.height() - 8 - top)});
    const double tableHeight = table->heightForWidth(scroll->frame().width());
    // The table fills at least the visible area: rows 100 high in a view of 400 still give a table
    // of 400.
    table->setFrame({0, 0, scroll->frame().width(), std::max(tableHeight, scroll->frame().height())});
}

}  // namespace cv
