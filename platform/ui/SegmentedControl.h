#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Picture.h"

namespace mac {

enum class SegmentTracking { selectOne = 0, selectAny = 1, momentary = 2 };

// A row of segments, one of which is selected (or any, or none for momentary ones). A click on a
// segment selects it and runs the action.
class SegmentedControl : public Control {
  public:
    explicit SegmentedControl(Rect frame = {});
    static std::shared_ptr<SegmentedControl> make(const std::vector<std::string>& labels,
                                                  Action action = nullptr);

    int segmentCount() const { return int(segments_.size()); }
    void setSegmentCount(int n);
    std::string label(int segment) const;
    void setLabel(const std::string& label, int segment);
    void setImage(const Picture& image, int segment);
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int segment);
    bool isSelected(int segment) const;
    SegmentTracking trackingMode() const { return tracking_; }
    void setTrackingMode(SegmentTracking t) { tracking_ = t; }
    // As a click on a segment.
    void clickSegment(int segment);
    // Where a segment lies in the control's coordinates, as Accessibility reports each segment's
    // frame; empty for a segment it does not have.
    Rect rectForSegment(int segment) const;

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override {}

    std::string accessibilityRole() const override { return Role::radioGroup; }
    std::string accessibilityValue() const override { return label(selected_); }
    std::string className() const override { return "SegmentedControl"; }

  private:
    struct Segment {
        std::string label;
        Picture image;
        bool selected = false;
    };
    std::vector<double> segmentWidths() const;
    std::vector<Segment> segments_;
    int selected_ = -1;
    SegmentTracking tracking_ = SegmentTracking::selectOne;
};

}  // namespace mac
