/*
 * Shows a grid of cell views supplied by the callbacks in `source_`, paints the selection and the
 * header itself, and turns clicks and arrow keys into selection and sort changes. `reloadData`
 * fills `rows_` and `cells_` from the callbacks, and layout, drawing and hit testing then work
 * from those, `rowHeight_` and `columnWidths`, so they agree on where a cell is. Columns belong in
 * place before `reloadData`, because it gives each row one slot per column known at that moment.
 * `selectRow` and `deselectAll` update `selected_`, pass the new look on to the cells and notify
 * `source_` last. Sorting here only records a key and a direction; the order of the rows comes
 * from `source_`.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace mac {

// The early return matters because the table pushes the state to its cells after each selection
// change; a cell whose state stayed the same is neither told nor redrawn. Both fields are set
// before `rowStateDidChange`, so an override reads the new values.
void TableCellView::setRowState(bool selected, BackgroundStyle style) {
    if (selected == selected_ && style == style_)
        return;
    selected_ = selected;
    style_ = style;
    rowStateDidChange();
    setNeedsDisplay();
}

TableView::TableView(Rect frame) : Control(frame) {
    setHuggingPriority(250, LayoutAxis::horizontal);
    setHuggingPriority(250, LayoutAxis::vertical);
}

void TableView::addColumn(TableColumn column) {
    columns_.push_back(std::move(column));
    setNeedsLayout();
}

// Rebuilds all cells from `source_`. The selection is kept by row index, not by content, and
// `selectionDidChange` is not called even if indexes are dropped.
void TableView::reloadData() {
    for (auto& row : cells_)
        for (auto& cell : row)
            if (cell)
                cell->removeFromSuperview();
    cells_.clear();
    // A missing callback or a negative count gives an empty table.
    rows_ = source_.numberOfRows ? std::max(0, source_.numberOfRows()) : 0;
    for (int r = 0; r < rows_; ++r) {
        std::vector<std::shared_ptr<View>> row;
        bool group = source_.isGroupRow && source_.isGroupRow(r);
        for (size_t c = 0; c < columns_.size(); ++c) {
            std::shared_ptr<View> cell;
            // A group row asks for one view, in column 0, which `layout` stretches over the full
            // width.
            if (source_.viewFor && (!group || c == 0))
                cell = source_.viewFor(columns_[c], r);
            if (cell)
                addSubview(cell);
            // Null is stored too, so each row has one entry per column and can be indexed by
            // column number.
            row.push_back(cell);
        }
        cells_.push_back(std::move(row));
    }
    // With 3 rows left, a selection of {1, 4} becomes {1}. This comes before the style update,
    // which reads `selected_`.
    std::erase_if(selected_, [this](int r) { return r >= rows_; });
    updateBackgroundStyles();
    // The height follows the new row count while the width stays as it was; the cells are then
    // placed at once instead of at the next layout pass.
    setFrameSize({frame().width(), heightForWidth(frame().width())});
    setNeedsLayout();
    layoutSubtreeIfNeeded();
    setNeedsDisplay();
}

// Returns null for an index out of range and also for a slot that has no view, such as the later
// columns of a group row.
View* TableView::viewAt(int column, int row) const {
    if (row < 0 || row >= rows_ || column < 0 || size_t(column) >= columns_.size())
        return nullptr;
    return cells_[size_t(row)][size_t(column)].get();
}

Rect TableView::rectOfRow(int row) const {
    return {0, headerHeight + row * rowHeight_, bounds().width(), rowHeight_};
}

// Returns -1 for the header and for the space below the last row. With `rowHeight_` 24, a point 50
// below the header is in row 2, since 50 / 24 truncates to 2. The header test has to come first: a
// small negative quotient would truncate to row 0.
int TableView::rowAt(Point p) const {
    if (p.y < headerHeight)
        return -1;
    int row = int((p.y - headerHeight) / rowHeight_);
    return row < rows_ ? row : -1;
}

int TableView::columnAt(Point p) const {
    auto widths = columnWidths();
    double x = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        // The ranges are half open, so a point on the border of two columns belongs to the right
        // one.
        if (p.x >= x && p.x < x + widths[c])
            return int(c);
        x += widths[c];
    }
    return -1;
}

Rect TableView::headerTitleRect(int column) const {
    const auto widths = columnWidths();
    if (column < 0 || column >= int(widths.size()))
        return {};
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += widths[size_t(c)];
    return {x + 6, 4, widths[size_t(column)] - 12, headerHeight - 6};
}

// Column 0 takes the width the others leave, and the others keep their own. In a table 400 wide
// with further columns of 80 and 60, column 0 gets 260. If its `minWidth` is larger it gets that,
// and the columns together are then wider than the table.
std::vector<double> TableView::columnWidths() const {
    std::vector<double> widths;
    double others = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
        widths.push_back(columns_[c].width);
        if (c > 0)
            others += columns_[c].width;
    }
    if (!widths.empty())
        widths[0] = std::max(columns_[0].minWidth, bounds().width() - others);
    return widths;
}

// The width is ignored because rows have a fixed height and do not wrap.
double TableView::heightForWidth(double) const {
    return headerHeight + rows_ * rowHeight_;
}

void TableView::layout() {
    auto widths = columnWidths();
    for (int r = 0; r < rows_; ++r) {
        bool group = source_.isGroupRow && source_.isGroupRow(r);
        double x = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (auto& cell = cells_[size_t(r)][c]) {
                double w = group ? bounds().width() : widths[c];
                // A cell is never taller than its row, and a lower one is centred: in a row of 24,
                // a cell asking for 16 is placed 4 down. The width it is asked about is the width
                // it then gets, 4 less on each side.
                double h = std::min(rowHeight_, cell->heightForWidth(w - 8));
                cell->setFrame({x + 4, headerHeight + r * rowHeight_ + (rowHeight_ - h) / 2, w - 8, h});
            }
            x += widths[c];
        }
    }
}

void TableView::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    auto widths = columnWidths();
    for (int r = 0; r < rows_; ++r) {
        Rect rr = rectOfRow(r);
        if (isRowSelected(r)) {
            // The accent colour in the key window, grey otherwise.
            context.setFillColor(isEmphasized() ? Color::selectedContent()
                                                : Color::unemphasizedSelectedContentBackground());
            // A selected row does not get the alternating stripe, which would show in the margins
            // beside the inset rounded rectangle.
            context.fillRoundedRect(insetRect(rr, 4, 0), 5);
        } else if (alternating_ && r % 2) {
            context.setFillColor(Color::lightDark({0, 0, 0, 0.03}, {1, 1, 1, 0.04}));
            context.fillRect(rr);
        }
    }
    // Header: titles, the sort indicator and a line under them.
    double x = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const TableColumn& col = columns_[c];
        ParagraphStyle p;
        p.alignment = col.headerAlignment;
        const Rect title = headerTitleRect(int(c));
        context.drawText(AttributedString(col.title, {col.headerFont, Color::secondaryLabel(), p}), title,
                         {LineBreakMode::byTruncatingTail, 1, false});
        // The test for an empty key keeps columns that cannot be sorted from matching an empty
        // `sortKey_`.
        if (!col.sortKey.empty() && col.sortKey == sortKey_) {
            // The arrow is 8 wide and sits at the end away from the title's alignment: at the left
            // for right-aligned headers, otherwise ending 6 before the right edge.
            double ax = col.headerAlignment == TextAlignment::right ? x + 6 : x + widths[c] - 14;
            Path arrow;
            double cy = headerHeight / 2;
            // y grows downwards, so the middle point at `cy - 2` makes an ascending arrow point
            // up.
            arrow.moveTo({ax, sortAscending_ ? cy + 2 : cy - 2});
            arrow.lineTo({ax + 4, sortAscending_ ? cy - 2 : cy + 2});
            arrow.lineTo({ax + 8, sortAscending_ ? cy + 2 : cy - 2});
            context.setStrokeColor(Color::secondaryLabel());
            context.setLineWidth(1.2);
            context.strokePath(arrow);
        }
        x += widths[c];
    }
    context.setFillColor(Color::separator());
    context.fillRect({0, headerHeight - 1, b.width(), 1});
}

// Group rows can never be selected. Without a `shouldSelectRow` callback, every other row can.
bool TableView::selectable(int row) const {
    if (row < 0 || row >= rows_)
        return false;
    if (source_.isGroupRow && source_.isGroupRow(row))
        return false;
    return !source_.shouldSelectRow || source_.shouldSelectRow(row);
}

// `extend` adds to the selection only when `multiple_` is set; otherwise the row replaces it.
// Extending onto a row that is already selected leaves it selected and still notifies. The
// callback comes last, so it sees the finished selection.
void TableView::selectRow(int row, bool extend) {
    if (!selectable(row))
        return;
    if (!extend || !multiple_)
        selected_.clear();
    if (std::find(selected_.begin(), selected_.end(), row) == selected_.end())
        selected_.push_back(row);
    updateBackgroundStyles();
    setNeedsDisplay();
    if (source_.selectionDidChange)
        source_.selectionDidChange();
}

// With nothing selected there is no notification, so repeated clicks on empty space stay silent.
void TableView::deselectAll() {
    if (selected_.empty())
        return;
    selected_.clear();
    updateBackgroundStyles();
    setNeedsDisplay();
    if (source_.selectionDidChange)
        source_.selectionDidChange();
}

bool TableView::isRowSelected(int row) const {
    return std::find(selected_.begin(), selected_.end(), row) != selected_.end();
}

bool TableView::isEmphasized() const {
    return window() && window()->isKeyWindow();
}

BackgroundStyle TableView::backgroundStyleOfRow(int row) const {
    return isRowSelected(row) && isEmphasized() ? BackgroundStyle::emphasized : BackgroundStyle::normal;
}

// Finds the style for a view at any depth inside a cell. When the loop meets the table, `child` is
// the table's direct subview, whose frame is in the table's coordinates, so its midpoint gives the
// row. This relies on `layout` having placed the cell. A view outside any table gets `normal`.
BackgroundStyle TableView::backgroundStyleOf(const View& view) {
    const View* child = &view;
    for (const View* parent = view.superview(); parent; child = parent, parent = parent->superview())
        if (auto* table = dynamic_cast<const TableView*>(parent)) {
            // The table's subviews are its cells, each inside its row.
            const Rect cell = child->frame();
            return table->backgroundStyleOfRow(table->rowAt({cell.midX(), cell.midY()}));
        }
    return BackgroundStyle::normal;
}

// On an emphasized row, the standard text colours are swapped for the emphasized ink, while other
// colours, such as a red warning, are kept. Resolved values are compared, so a custom colour that
// equals a label colour in this appearance is swapped as well.
Color TableView::rowInk(const Color& normal, BackgroundStyle style, Appearance appearance) {
    if (style != BackgroundStyle::emphasized)
        return normal;
    const RGBA value = normal.resolved(appearance);
    for (const Color& label : {Color::label(), Color::secondaryLabel(), Color::tertiaryLabel(),
                               Color::quaternaryLabel(), Color::text()})
        if (label.resolved(appearance) == value)
            return emphasizedInk();
    return normal;
}

// Takes the style from the row index and not from cell frames, so `reloadData` can call it before
// the cells are laid out. Empty slots and views that are not a `TableCellView` fail the cast and
// are skipped.
void TableView::updateBackgroundStyles() {
    for (int r = 0; r < rows_; ++r) {
        const bool selected = isRowSelected(r);
        const BackgroundStyle style = backgroundStyleOfRow(r);
        for (const auto& cell : cells_[size_t(r)])
            if (auto* styled = dynamic_cast<TableCellView*>(cell.get()))
                styled->setRowState(selected, style);
    }
}

// Emphasis depends on the window, so styles worked out before the table had one must be worked out
// again.
void TableView::viewDidMoveToWindow() {
    updateBackgroundStyles();
}

void TableView::setSort(const std::string& key, bool ascending) {
    sortKey_ = key;
    sortAscending_ = ascending;
    setNeedsDisplay();
}

void TableView::mouseDown(const MouseEvent& e) {
    Point p = convertFrom(e.locationInWindow, nullptr);
    if (p.y < headerHeight) {
        int c = columnAt(p);
        // A header click off the columns or on one without a sort key ends here, leaving selection
        // and sort as they were.
        if (c < 0 || columns_[size_t(c)].sortKey.empty())
            return;
        const TableColumn& col = columns_[size_t(c)];
        // A second click on the sorting column turns the direction over.
        setSort(col.sortKey, col.sortKey == sortKey_ ? !sortAscending_ : col.sortAscendingFirst);
        if (source_.sortDidChange)
            source_.sortDidChange();
        return;
    }
    int row = rowAt(p);
    if (row < 0) {
        deselectAll();
        return;
    }
    selectRow(row, (e.modifierFlags & ModifierFlag::command) != 0);
    // The selection is already updated when the callback runs. A row that refuses selection still
    // reports its double click.
    if (e.clickCount >= 2 && source_.doubleClicked) {
        clicked_ = row;
        source_.doubleClicked(row);
    }
}

void TableView::rightMouseDown(const MouseEvent& e) {
    int row = rowAt(convertFrom(e.locationInWindow, nullptr));
    // Set before the menu opens, so its actions can tell the row; it is -1 over the header or
    // empty space. Right-clicking inside a selection of several rows keeps all of them, while a
    // row outside it is selected first.
    clicked_ = row;
    if (row >= 0 && std::find(selected_.begin(), selected_.end(), row) == selected_.end())
        selectRow(row);
    if (menu && row >= 0)
        menu->popUp(nullptr, e.locationInWindow, this);
}

bool TableView::keyDown(const KeyEvent& e) {
    if (e.keyCode != KeyCode::up && e.keyCode != KeyCode::down)
        return false;
    int step = e.keyCode == KeyCode::up ? -1 : 1;
    // With nothing selected the search starts just outside the rows, so down finds the first
    // selectable row and up the last. Rows that cannot be selected are stepped over: from row 0
    // with a group row at 1, down goes to 2.
    int row = selectedRow() < 0 ? (step > 0 ? -1 : rows_) : selectedRow();
    for (int r = row + step; r >= 0 && r < rows_; r += step)
        if (selectable(r)) {
            selectRow(r);
            break;
        }
    // The arrow is consumed even when no row is left in that direction.
    return true;
}

}  // namespace mac
