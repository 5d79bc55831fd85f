/*
 * Runs a table of five rows in a real window and checks selection, sorting, the row menu and how
 * selected rows are drawn. The fixture's data source reads its rows and cells from the fixture and
 * writes selection changes, sort changes and double clicks back into it. Tests send clicks and
 * keys through the window and then compare that record with the table's own state. The last test
 * also renders the window and reads pixels, to see that the picture agrees with the reported
 * styles.
 */
#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// A processes-like table: a header row for apps, two apps, a header row for the rest, one more.
class TableViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        window = std::make_shared<Window>(Rect{0, 0, 400, 300}, StyleMask::titled);
        table = make<TableView>(Rect{0, 0, 400, 300});
        // The last value is the direction of a column's first sort: true sorts "name" upwards,
        // false sorts "cpu" downwards.
        table->addColumn({"name", "Name", 200, 100, TextAlignment::left, Font::system(12), "name", true});
        table->addColumn({"cpu", "CPU", 80, 70, TextAlignment::right, Font::system(12), "cpu", false});
        auto& source = table->dataSource();
        source.numberOfRows = [this] { return int(rows.size()); };
        // A row is a group row if its text starts with '#', which makes rows 0 and 3 the groups.
        // The first character is read without a check, so no row may be empty.
        source.isGroupRow = [this](int r) { return rows[size_t(r)].front() == '#'; };
        source.viewFor = [this](const TableColumn& c, int r) {
            return TextField::label(c.identifier == "name" ? rows[size_t(r)] : "1 %");
        };
        source.selectionDidChange = [this] { ++selectionChanges; };
        source.sortDidChange = [this] {
            sorts.push_back(table->sortKey() + (table->sortAscending() ? " up" : " down"));
        };
        source.doubleClicked = [this](int r) { doubleClicked = r; };
        window->setContentView(table);
        window->makeKeyAndOrderFront();
        // The data source must be complete before this call, which makes the table ask for its
        // rows and cells.
        table->reloadData();
    }

    void clickAt(Point inTable, int clicks = 1, MouseEventType type = MouseEventType::leftDown) {
        Point p = table->convertTo(inTable, nullptr);
        window->sendMouseEvent({type, p, clicks});
        // Only a left press gets its release here; a right press is sent alone, as it is the press
        // that opens the row menu.
        if (type == MouseEventType::leftDown)
            window->sendMouseEvent({MouseEventType::leftUp, p, clicks});
    }
    // The x of 50 lies in the first column, and the y is asked from the table so that it follows
    // the header and the row heights.
    Point rowPoint(int r) { return {50, table->rectOfRow(r).midY()}; }

    std::vector<std::string> rows{"# Apps (2)", "Safari", "TextEdit", "# Background processes (1)", "mds"};
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    int selectionChanges = 0;
    std::vector<std::string> sorts;
    int doubleClicked = -1;
};

TEST_F(TableViewTest, GroupRowsSpanTheTableAndCannotBeSelected) {
    EXPECT_EQ(table->numberOfRows(), 5);
    // A group row has one view in column 0, nearly as wide as the 400 points of the table, and
    // none in column 1.
    EXPECT_EQ(table->viewAt(0, 0)->frame().width(), 392);
    EXPECT_EQ(table->viewAt(1, 0), nullptr);
    clickAt(rowPoint(0));
    EXPECT_EQ(table->selectedRow(), -1);
    clickAt(rowPoint(2));
    EXPECT_EQ(table->selectedRow(), 2);
    // The arrow keys skip group rows.
    window->makeFirstResponder(table.get());
    // From row 2 the next row is group 3, so the selection goes to 4. The two steps up then lead
    // to 2 and to 1.
    window->sendKeyEvent({true, KeyCode::down});
    EXPECT_EQ(table->selectedRow(), 4);
    window->sendKeyEvent({true, KeyCode::up});
    window->sendKeyEvent({true, KeyCode::up});
    EXPECT_EQ(table->selectedRow(), 1);
    // The four changes are the click on row 2 and the three key presses; the click on the group
    // row must not count.
    EXPECT_EQ(selectionChanges, 4);
}

TEST_F(TableViewTest, HeaderClicksSortAndDoubleClicksReachTheOwner) {
    Point cpuHeader{table->bounds().width() - 40, TableView::headerHeight / 2};
    Point nameHeader{40, TableView::headerHeight / 2};
    clickAt(cpuHeader);
    clickAt(cpuHeader);
    clickAt(nameHeader);
    // The first click on a column uses its own starting direction and the second turns it round,
    // so "cpu" goes down, then up. Moving to "name" starts from that column's direction again.
    EXPECT_EQ(sorts, (std::vector<std::string>{"cpu down", "cpu up", "name up"}));
    clickAt(rowPoint(4), 2);
    EXPECT_EQ(doubleClicked, 4);
}

TEST_F(TableViewTest, RightClickSelectsTheRowAndOpensTheRowMenu) {
    std::string ended;
    table->menu = std::make_shared<Menu>();
    // The callback asks for the clicked row while the menu is being answered, so the table must
    // have set it before opening the menu.
    table->menu->addItem("End task", [&](MenuItem&) { ended = rows[size_t(table->clickedRow())]; });
    sim::ModalScript::chooseMenuItem("End task");
    clickAt(rowPoint(1), 1, MouseEventType::rightDown);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(ended, "Safari");
}

// A cell that draws colours of its own, and the row states its table gave it.
class RecordingCell : public TableCellView {
  public:
    std::vector<std::pair<bool, BackgroundStyle>> states;

  protected:
    void rowStateDidChange() override { states.emplace_back(isRowSelected(), backgroundStyle()); }
};

// The selection is emphasized only while the window is key: the accent highlight with the row's
// label in white, else a grey highlight with the label in its own colour; cells of their own
// colours are told each change.
TEST_F(TableViewTest, SelectedRowsAreEmphasizedOnlyInTheKeyWindow) {
    std::shared_ptr<RecordingCell> cell;
    // This is a copy, so the new function can pass the other cells on to the old one. A reference
    // would end up calling the replacement itself.
    auto labels = table->dataSource().viewFor;
    table->dataSource().viewFor = [&](const TableColumn& c, int r) -> std::shared_ptr<View> {
        if (c.identifier == "cpu" && r == 1)
            return cell = std::make_shared<RecordingCell>();
        return labels(c, r);
    };
    table->reloadData();
    // The cell is made only when the table asks for it, so this confirms that the reload has
    // already done so.
    ASSERT_NE(cell, nullptr);
    auto other = std::make_shared<Window>(Rect{500, 0, 200, 100}, StyleMask::titled);
    // In the light appearance, whatever the system's is.
    window->setAppearance(Appearance::aqua);
    using Style = BackgroundStyle;
    using State = std::pair<bool, Style>;

    // The row's highlight and the lightest and darkest ink of its label, in a picture at 1×. The
    // table is the content view, drawn from the top of the content area, its own top-left origin.
    auto look = [&](int row) {
        const Bitmap picture = renderWindow(*window, 1);
        const Rect frame = window->frame();
        // The picture counts y from the top of the window and the table from the top of the
        // content area, so the title bar's height has to be added to each table position.
        const double titleBar =
            frame.height() - window->contentRectForFrame({0, 0, frame.width(), frame.height()}).height();
        const Rect r = table->rectOfRow(row);
        // Six points in from the row's left edge at half its height, a spot meant to show the
        // highlight without any text.
        const RGBA highlight = picture.pixel(int(r.minX() + 6), int(titleBar + r.midY()));
        const Rect label = table->viewAt(0, row)->frame();
        double lightest = 0, darkest = 1;
        for (int y = int(titleBar + label.minY()); y < int(titleBar + label.maxY()); ++y)
            for (int x = int(label.minX()); x < int(label.maxX()); ++x) {
                const RGBA p = picture.pixel(x, y);
                // A pixel counts as light by its weakest channel and as dark by its strongest, so
                // a coloured one is neither. A blue of 0, 0.4, 0.9 adds only 0 to the lightest and
                // 0.9 to the darkest, and cannot pass for white or for dark ink.
                lightest = std::max(lightest, std::min({p.r, p.g, p.b}));
                darkest = std::min(darkest, std::max({p.r, p.g, p.b}));
            }
        return std::tuple{highlight, lightest, darkest};
    };
    auto near = [](const RGBA& a, const RGBA& b) {
        return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
    };

    clickAt(rowPoint(1));
    ASSERT_TRUE(window->isKeyWindow());
    // The style is asked for in two ways, by row number and from a cell's view, and both must
    // agree. Row 2 is the control that is not selected.
    EXPECT_EQ(table->backgroundStyleOfRow(1), Style::emphasized);
    EXPECT_EQ(table->backgroundStyleOfRow(2), Style::normal);
    EXPECT_EQ(TableView::backgroundStyleOf(*table->viewAt(0, 1)), Style::emphasized);
    EXPECT_EQ(TableView::backgroundStyleOf(*table->viewAt(0, 2)), Style::normal);
    auto [accent, white, ink] = look(1);
    EXPECT_TRUE(near(accent, Color::selectedContent().resolved(Appearance::aqua)));
    EXPECT_GT(white, 0.95) << "the label is drawn in white";
    EXPECT_GT(ink, 0.5) << "and nothing of it in dark ink";

    // Making another window key is the only change here; row 1 stays selected, so the new style
    // comes from the loss of key status alone.
    other->makeKeyAndOrderFront();
    EXPECT_EQ(table->backgroundStyleOfRow(1), Style::normal);
    auto [grey, lightest, dark] = look(1);
    EXPECT_TRUE(near(grey, Color::unemphasizedSelectedContentBackground().resolved(Appearance::aqua)));
    EXPECT_LT(dark, 0.3) << "the label keeps its own dark colour";

    window->makeKeyAndOrderFront();
    table->deselectAll();
    // The four entries are the click, the loss of key status, its return and the deselection.
    // Comparing the whole list also rules out a repeated report or one sent by the reload.
    EXPECT_EQ(cell->states, (std::vector<State>{{true, Style::emphasized},
                                                {true, Style::normal},
                                                {true, Style::emphasized},
                                                {false, Style::normal}}));
    other->close();
}

}  // namespace
}  // namespace mac
