/*
 * Lays views out in rows and columns, sizing each column to its widest visible cell unless a width
 * was fixed. Widths are worked out first and row heights from them, because a cell's height can
 * depend on the width it gets. fittingSize() and layout() both go through these two steps, so the
 * size asked for and the frames handed out agree.
 */
#include "platform/ui/GridView.h"

#include <algorithm>

namespace mac {

GridView::GridView(Rect frame) : View(frame) {}

std::shared_ptr<GridView> GridView::make(std::vector<std::vector<std::shared_ptr<View>>> rows) {
    auto g = std::make_shared<GridView>();
    for (auto& r : rows)
        g->addRow(std::move(r));
    // The frame is sized once, after the last row is in. Rows or column widths set later mark the
    // layout as needed but leave this frame as it is.
    g->setFrameSize(g->fittingSize());
    return g;
}

void GridView::addRow(std::vector<std::shared_ptr<View>> cells) {
    // A null cell adds no subview but keeps its place in the row, so the cells after it stay in
    // their columns.
    for (auto& c : cells)
        if (c)
            addSubview(c);
    rows_.push_back(std::move(cells));
    setNeedsLayout();
}

// Rows may differ in length; the longest one decides.
size_t GridView::numberOfColumns() const {
    size_t n = 0;
    for (auto& r : rows_)
        n = std::max(n, r.size());
    return n;
}

View* GridView::cell(size_t row, size_t column) const {
    if (row >= rows_.size() || column >= rows_[row].size())
        return nullptr;
    return rows_[row][column].get();
}

void GridView::setColumnWidth(size_t column, double width) {
    // Columns skipped over are filled with -1, meaning automatic: a first call for column 2 with
    // width 80 leaves -1, -1, 80. Passing a negative width makes a column automatic again.
    if (fixedColumns_.size() <= column)
        fixedColumns_.resize(column + 1, -1);
    fixedColumns_[column] = width;
    setNeedsLayout();
}

std::vector<double> GridView::columnWidths() const {
    std::vector<double> widths(numberOfColumns(), 0);
    for (auto& r : rows_)
        for (size_t c = 0; c < r.size(); ++c)
            if (r[c] && !r[c]->isHidden())
                widths[c] = std::max(widths[c], r[c]->fittingSize().width);
    // A fixed width wins even when a cell wants more, and widths fixed for columns no row has are
    // ignored.
    for (size_t c = 0; c < fixedColumns_.size() && c < widths.size(); ++c)
        if (fixedColumns_[c] >= 0)
            widths[c] = fixedColumns_[c];
    return widths;
}

std::vector<double> GridView::rowHeights(const std::vector<double>& widths) const {
    std::vector<double> heights;
    for (auto& r : rows_) {
        double h = 0;
        for (size_t c = 0; c < r.size(); ++c)
            if (r[c] && !r[c]->isHidden())
                h = std::max(h, r[c]->heightForWidth(widths[c]));
        heights.push_back(h);
    }
    return heights;
}

Size GridView::fittingSize() const {
    auto widths = columnWidths();
    auto heights = rowHeights(widths);
    double w = 0, h = 0;
    for (double x : widths)
        w += x;
    for (double y : heights)
        h += y;
    // Spacing lies between columns only: widths 100 and 50 with a spacing of 8 make 158. A column
    // whose cells are all hidden has width 0 but still takes its spacing.
    if (widths.size() > 1)
        w += columnSpacing_ * double(widths.size() - 1);
    if (heights.size() > 1)
        h += rowSpacing_ * double(heights.size() - 1);
    return {fixedWidth().value_or(w), fixedHeight().value_or(h)};
}

void GridView::layout() {
    auto widths = columnWidths();
    auto heights = rowHeights(widths);
    double top = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        double x = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            View* v = c < rows_[r].size() ? rows_[r][c].get() : nullptr;
            if (v && !v->isHidden()) {
                // Unless the placement is fill, a view keeps its fitting width, capped by the
                // column. A view 40 wide in a column of 100 starts at 0, at 30 when centred and at
                // 60 when trailing.
                double w = xPlacement_ == GridPlacement::fill ? widths[c]
                                                              : std::min(widths[c], v->fittingSize().width);
                double h = yPlacement_ == GridPlacement::fill ? heights[r]
                                                              : std::min(heights[r], v->heightForWidth(w));
                double cx = x + (xPlacement_ == GridPlacement::centre     ? (widths[c] - w) / 2
                                 : xPlacement_ == GridPlacement::trailing ? widths[c] - w
                                                                          : 0);
                double cy = top + (yPlacement_ == GridPlacement::centre     ? (heights[r] - h) / 2
                                   : yPlacement_ == GridPlacement::trailing ? heights[r] - h
                                                                            : 0);
                // Rows are counted from the top, so an unflipped grid turns the position over:
                // with bounds 200 high, a view 30 high at 20 from the top gets y 150.
                double y = isFlipped() ? cy : bounds().height() - cy - h;
                v->setFrame({cx, y, w, h});
            }
            x += widths[c] + columnSpacing_;
        }
        top += heights[r] + rowSpacing_;
    }
}

}  // namespace mac
