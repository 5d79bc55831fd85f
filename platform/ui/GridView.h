#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace mac {

enum class GridPlacement { leading, centre, trailing, fill };

// Views in rows and columns: each column as wide as its widest cell, each row as high as its
// highest, with spacing between them. A null cell stays empty.
class GridView : public View {
  public:
    explicit GridView(Rect frame = {});
    static std::shared_ptr<GridView> make(std::vector<std::vector<std::shared_ptr<View>>> rows);

    void addRow(std::vector<std::shared_ptr<View>> cells);
    size_t numberOfRows() const { return rows_.size(); }
    size_t numberOfColumns() const;
    View* cell(size_t row, size_t column) const;
    double rowSpacing() const { return rowSpacing_; }
    void setRowSpacing(double s) { rowSpacing_ = s, setNeedsLayout(); }
    double columnSpacing() const { return columnSpacing_; }
    void setColumnSpacing(double s) { columnSpacing_ = s, setNeedsLayout(); }
    GridPlacement xPlacement() const { return xPlacement_; }
    void setXPlacement(GridPlacement p) { xPlacement_ = p, setNeedsLayout(); }
    GridPlacement yPlacement() const { return yPlacement_; }
    void setYPlacement(GridPlacement p) { yPlacement_ = p, setNeedsLayout(); }
    // A fixed width for one column.
    void setColumnWidth(size_t column, double width);

    void layout() override;
    Size fittingSize() const override;
    std::string className() const override { return "GridView"; }

  private:
    std::vector<double> columnWidths() const;
    std::vector<double> rowHeights(const std::vector<double>& widths) const;
    std::vector<std::vector<std::shared_ptr<View>>> rows_;
    std::vector<double> fixedColumns_;
    double rowSpacing_ = 6;
    double columnSpacing_ = 6;
    GridPlacement xPlacement_ = GridPlacement::leading;
    GridPlacement yPlacement_ = GridPlacement::centre;
};

}  // namespace mac
