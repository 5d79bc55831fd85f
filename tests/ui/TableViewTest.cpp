#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/sim/ui/ModalScript.h"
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
        table->addColumn({"name", "Name", 200, 100, TextAlignment::left, Font::system(12), "name", true});
        table->addColumn({"cpu", "CPU", 80, 70, TextAlignment::right, Font::system(12), "cpu", false});
        auto& source = table->dataSource();
        source.numberOfRows = [this] { return int(rows.size()); };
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
        table->reloadData();
    }

    void clickAt(Point inTable, int clicks = 1, MouseEventType type = MouseEventType::leftDown) {
        Point p = table->convertTo(inTable, nullptr);
        window->sendMouseEvent({type, p, clicks});
        if (type == MouseEventType::leftDown)
            window->sendMouseEvent({MouseEventType::leftUp, p, clicks});
    }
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
    EXPECT_EQ(table->viewAt(0, 0)->frame().width(), 392);
    EXPECT_EQ(table->viewAt(1, 0), nullptr);
    clickAt(rowPoint(0));
    EXPECT_EQ(table->selectedRow(), -1);
    clickAt(rowPoint(2));
    EXPECT_EQ(table->selectedRow(), 2);
    // The arrow keys skip group rows.
    window->makeFirstResponder(table.get());
    window->sendKeyEvent({true, KeyCode::down});
    EXPECT_EQ(table->selectedRow(), 4);
    window->sendKeyEvent({true, KeyCode::up});
    window->sendKeyEvent({true, KeyCode::up});
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(selectionChanges, 4);
}

TEST_F(TableViewTest, HeaderClicksSortAndDoubleClicksReachTheOwner) {
    Point cpuHeader{table->bounds().width() - 40, TableView::headerHeight / 2};
    Point nameHeader{40, TableView::headerHeight / 2};
    clickAt(cpuHeader);
    clickAt(cpuHeader);
    clickAt(nameHeader);
    EXPECT_EQ(sorts, (std::vector<std::string>{"cpu down", "cpu up", "name up"}));
    clickAt(rowPoint(4), 2);
    EXPECT_EQ(doubleClicked, 4);
}

TEST_F(TableViewTest, RightClickSelectsTheRowAndOpensTheRowMenu) {
    std::string ended;
    table->menu = std::make_shared<Menu>();
    table->menu->addItem("End task", [&](MenuItem&) { ended = rows[size_t(table->clickedRow())]; });
    sim::ModalScript::chooseMenuItem("End task");
    clickAt(rowPoint(1), 1, MouseEventType::rightDown);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(ended, "Safari");
}

}  // namespace
}  // namespace mac
