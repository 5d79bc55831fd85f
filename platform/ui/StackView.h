#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace mac {

// Where a stack puts its views across its axis.
enum class StackAlignment { leading, centre, trailing, fill };

// How a stack shares the space along its axis.
enum class StackDistribution { gravityAreas, fill, fillEqually, equalSpacing };

// A row or column of views, each at its fitting size, with spacing between them. Hidden views
// take no space. The first view is at the top of a column and at the left of a row.
class StackView : public View {
  public:
    explicit StackView(LayoutAxis orientation = LayoutAxis::vertical);
    static std::shared_ptr<StackView> make(LayoutAxis orientation,
                                           std::vector<std::shared_ptr<View>> views = {});

    LayoutAxis orientation() const { return orientation_; }
    void setOrientation(LayoutAxis o);
    StackAlignment alignment() const { return alignment_; }
    void setAlignment(StackAlignment a);
    StackDistribution distribution() const { return distribution_; }
    void setDistribution(StackDistribution d);
    double spacing() const { return spacing_; }
    void setSpacing(double s);
    EdgeInsets edgeInsets() const { return insets_; }
    void setEdgeInsets(EdgeInsets e);
    void setCustomSpacing(double spacing, const View& after);
    double customSpacing(const View& after) const;

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    void addArrangedSubview(std::shared_ptr<View> view);
    void insertArrangedSubview(std::shared_ptr<View> view, size_t index);
    void removeArrangedSubview(View& view);

    void layout() override;
    Size fittingSize() const override;
    double heightForWidth(double width) const override;
    std::string className() const override { return "StackView"; }

  private:
    std::vector<View*> visibleViews() const;
    double gapAfter(const View& v) const;
    // The size of a view across the stack's axis and along it, given the cross size available.
    LayoutAxis orientation_;
    StackAlignment alignment_ = StackAlignment::centre;
    StackDistribution distribution_ = StackDistribution::gravityAreas;
    double spacing_ = 8;
    EdgeInsets insets_;
    std::map<const View*, double> custom_;
    std::vector<std::shared_ptr<View>> arranged_;
};

}  // namespace mac
