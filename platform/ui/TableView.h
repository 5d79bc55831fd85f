#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace mac {

// How the content of a row is drawn: on the window's ground, or emphasized on the accent-coloured
// highlight that a selected row has while its window is key, where text and symbols in the label
// colours draw in the emphasized ink (white). A selected row of a window that is not key has a
// grey highlight and keeps its normal colours.
enum class BackgroundStyle { normal, emphasized };

// A cell view that draws colours of its own: its table tells it whether its row is selected and
// the style of the row, as they change with the selection and the window's key state, so that it
// can draw them readably on the row's highlight.
class TableCellView : public View {
  public:
    using View::View;
    BackgroundStyle backgroundStyle() const { return style_; }
    bool isRowSelected() const { return selected_; }
    // Keeps the state and, when it changed, tells the subclass and draws again.
    void setRowState(bool selected, BackgroundStyle style);

  protected:
    // Recolours what the cell draws in its own colours.
    virtual void rowStateDidChange() {}

  private:
    bool selected_ = false;
    BackgroundStyle style_ = BackgroundStyle::normal;
};

// One column of a table: its header, width and the sort it offers.
struct TableColumn {
    std::string identifier;
    std::string title;
    double width = 100;
    double minWidth = 20;
    TextAlignment headerAlignment = TextAlignment::left;
    Font headerFont = Font::system(11);
    // The key this column sorts by (empty: it does not sort) and the direction of its first click.
    std::string sortKey;
    bool sortAscendingFirst = true;
};

// What a table asks of its owner. Only the row count and the cell views are required.
struct TableDataSource {
    std::function<int()> numberOfRows;
    // The view of one cell, sized by the table to the cell.
    std::function<std::shared_ptr<View>(const TableColumn& column, int row)> viewFor;
    // A group row spans all columns and cannot be selected.
    std::function<bool(int row)> isGroupRow;
    std::function<bool(int row)> shouldSelectRow;
    std::function<void()> selectionDidChange;
    // The user clicked a sortable column header; the table's sort is already updated.
    std::function<void()> sortDidChange;
    std::function<void(int row)> doubleClicked;
};

// A view-based table: a header row and rows of cell views made by the data source. Single
// selection unless allowed otherwise; a right click selects the row under it and opens `menu`.
class TableView : public Control {
  public:
    static constexpr double headerHeight = 24;

    explicit TableView(Rect frame = {});

    std::vector<TableColumn>& columns() { return columns_; }
    void addColumn(TableColumn column);
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) {
        rowHeight_ = h;
        setNeedsDisplay();
    }
    bool allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(bool m) { multiple_ = m; }
    bool usesAlternatingRowBackgroundColors() const { return alternating_; }
    void setUsesAlternatingRowBackgroundColors(bool a) {
        alternating_ = a;
        setNeedsDisplay();
    }
    TableDataSource& dataSource() { return source_; }
    std::shared_ptr<Menu> menu;

    // Rebuilds every row from the data source.
    void reloadData();
    int numberOfRows() const { return rows_; }
    View* viewAt(int column, int row) const;
    Rect rectOfRow(int row) const;
    int rowAt(Point p) const;
    int columnAt(Point p) const;
    // Where a column's title is drawn in the header row, in the table's coordinates, as
    // Accessibility reports the header's element for it; empty for a column it does not have.
    Rect headerTitleRect(int column) const;

    int selectedRow() const { return selected_.empty() ? -1 : selected_.front(); }
    bool isRowSelected(int row) const;
    const std::vector<int>& selectedRowIndexes() const { return selected_; }
    void selectRow(int row, bool extend = false);
    void deselectAll();
    // The row of the last right click or double click, or -1.
    int clickedRow() const { return clicked_; }

    // Selected rows are drawn emphasized while the table's window is key.
    bool isEmphasized() const;
    BackgroundStyle backgroundStyleOfRow(int row) const;
    // The style of the row that `view` lies in, in the nearest table that holds it; normal for a
    // view outside every table.
    static BackgroundStyle backgroundStyleOf(const View& view);
    // The ink of text and symbols of `normal` colour on a row of `style`: the emphasized ink for
    // the label colours (resolved in `appearance`) on an emphasized row, else `normal` itself.
    static Color rowInk(const Color& normal, BackgroundStyle style, Appearance appearance);
    static Color emphasizedInk() { return Color::whiteColor(); }
    // Gives each TableCellView the state of its row; the window calls it when it becomes or stops
    // being key.
    void updateBackgroundStyles();
    void viewDidMoveToWindow() override;

    const std::string& sortKey() const { return sortKey_; }
    bool sortAscending() const { return sortAscending_; }
    void setSort(const std::string& key, bool ascending);

    // Lays the columns out: the first column takes what the others leave.
    void layout() override;
    double heightForWidth(double) const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    bool isFlipped() const override { return true; }
    void mouseDown(const MouseEvent& e) override;
    void rightMouseDown(const MouseEvent& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& e) override;
    std::string accessibilityRole() const override { return "AXTable"; }
    std::string className() const override { return "TableView"; }

  private:
    std::vector<double> columnWidths() const;
    bool selectable(int row) const;
    std::vector<TableColumn> columns_;
    double rowHeight_ = 24;
    bool multiple_ = false;
    bool alternating_ = false;
    TableDataSource source_;
    int rows_ = 0;
    std::vector<std::vector<std::shared_ptr<View>>> cells_;
    std::vector<int> selected_;
    int clicked_ = -1;
    std::string sortKey_;
    bool sortAscending_ = true;
};

}  // namespace mac
