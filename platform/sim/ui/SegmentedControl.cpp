/*
 * A row of labelled or pictured segments, of which one or several can be selected. segmentWidths
 * decides the layout, and draw, rectForSegment and mouseUp each walk its widths from x = 1, so a
 * change to that start or order has to be made in all three. A release of the mouse finds its
 * segment and goes through clickSegment, which updates the selection before sending the action.
 * The selection lives in two places: a flag on each segment, and selected_, the index last set or
 * clicked, or -1.
 */
#include "platform/ui/SegmentedControl.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace mac {

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {
    setFont(Font::system(Font::systemFontSize()));
}

std::shared_ptr<SegmentedControl> SegmentedControl::make(const std::vector<std::string>& labels,
                                                         Action action) {
    auto s = std::make_shared<SegmentedControl>();
    // The count comes first because setLabel ignores an index outside it, and the frame size comes
    // last because it depends on the labels.
    s->setSegmentCount(int(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        s->setLabel(labels[i], int(i));
    s->setAction(std::move(action));
    s->setFrameSize(s->intrinsicContentSize());
    return s;
}

void SegmentedControl::setSegmentCount(int n) {
    // A negative count is taken as zero. Segments that remain keep their label, image and flag.
    segments_.resize(size_t(std::max(0, n)));
    if (selected_ >= n)
        selected_ = -1;
}

std::string SegmentedControl::label(int segment) const {
    return segment >= 0 && segment < segmentCount() ? segments_[size_t(segment)].label : "";
}

void SegmentedControl::setLabel(const std::string& label, int segment) {
    if (segment >= 0 && segment < segmentCount())
        segments_[size_t(segment)].label = label;
}

void SegmentedControl::setImage(const Picture& image, int segment) {
    if (segment >= 0 && segment < segmentCount())
        segments_[size_t(segment)].image = image;
}

// An index out of range, such as -1, clears the selection in every tracking mode. With selectAny a
// valid index is added to those already selected; otherwise it replaces them.
void SegmentedControl::setSelectedSegment(int segment) {
    if (segment < 0 || segment >= segmentCount()) {
        selected_ = -1;
        for (auto& s : segments_)
            s.selected = false;
        return;
    }
    if (tracking_ != SegmentTracking::selectAny)
        for (auto& s : segments_)
            s.selected = false;
    segments_[size_t(segment)].selected = true;
    selected_ = segment;
    setNeedsDisplay();
}

bool SegmentedControl::isSelected(int segment) const {
    return segment >= 0 && segment < segmentCount() && segments_[size_t(segment)].selected;
}

void SegmentedControl::clickSegment(int segment) {
    if (!isEnabled() || segment < 0 || segment >= segmentCount())
        return;
    // The action may drop the control (a window rebuilt); it stays until the click is done.
    auto keep = weak_from_this().lock();
    if (tracking_ == SegmentTracking::selectAny && segments_[size_t(segment)].selected) {
        segments_[size_t(segment)].selected = false;
        // selected_ names the clicked segment even though it was just switched off, so the action
        // can tell which one changed.
        selected_ = segment;
    } else {
        setSelectedSegment(segment);
    }
    sendAction();
    // The flag is cleared only after the action, which can therefore still see the momentary
    // segment as selected. selected_ is not reset here.
    if (tracking_ == SegmentTracking::momentary)
        segments_[size_t(segment)].selected = false;
}

std::vector<double> SegmentedControl::segmentWidths() const {
    std::vector<double> widths;
    for (auto& s : segments_) {
        // The wider of label and image decides: a label 30.2 wide gives 31 + 18 = 49, an image 40
        // wide gives 54, so the segment takes 54.
        double w = std::ceil(AttributedString(s.label, {font()}).size().width) + 18;
        if (!s.image.empty())
            w = std::max(w, s.image.size().width + 14);
        widths.push_back(w);
    }
    // Any width the frame gives beyond the natural widths is shared out.
    double total = 0;
    for (double w : widths)
        total += w;
    // The 2 stands for one point at either end of the row. With a frame of 202 and three segments
    // of 40, each gains (202 - 2 - 120) / 3, about 26.7. A narrower frame doesn't shrink the
    // segments.
    if (!widths.empty() && frame().width() > total + 2) {
        double extra = (frame().width() - 2 - total) / double(widths.size());
        for (double& w : widths)
            w += extra;
    }
    return widths;
}

Rect SegmentedControl::rectForSegment(int segment) const {
    if (segment < 0 || segment >= segmentCount())
        return {};
    const auto widths = segmentWidths();
    double x = 1;
    for (int i = 0; i < segment; ++i)
        x += widths[size_t(i)];
    // The same inset and height as in draw, so the result matches the painted segment.
    const Rect b = insetRect(bounds(), 0.5, 1);
    return {x, b.minY() + 1, widths[size_t(segment)], b.height() - 2};
}

// Repeats the natural widths of segmentWidths, with which it must stay in step. It can't call that
// method, because the frame's spare width is included there and the natural size would grow with
// the frame.
Size SegmentedControl::intrinsicContentSize() const {
    double total = 2;
    for (auto& s : segments_) {
        double w = std::ceil(AttributedString(s.label, {font()}).size().width) + 18;
        if (!s.image.empty())
            w = std::max(w, s.image.size().width + 14);
        total += w;
    }
    return {total, controlSize() == ControlSize::small ? 18.0 : 22.0};
}

void SegmentedControl::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = insetRect(bounds(), 0.5, 1);
    context.setFillColor(Color::lightDark({0, 0, 0, 0.06}, {1, 1, 1, 0.1}));
    context.fillRoundedRect(b, 6);
    double x = 1;
    double lineHeight = std::ceil(font().lineHeight());
    auto widths = segmentWidths();
    // The selected segment stands out from the track in the accent, its title in the colour
    // that reads on it: a deep blue with white in light appearance, a light blue with black in
    // dark.
    static const Color selectedFill = Color::lightDark({0, 0.392, 0.882, 1}, {0.45, 0.7, 1, 1});
    static const Color selectedTitle = Color::lightDark({1, 1, 1, 1}, {0, 0, 0, 0.85});
    for (size_t i = 0; i < segments_.size(); ++i) {
        Rect seg{x, b.minY() + 1, widths[i], b.height() - 2};
        const bool selected = segments_[i].selected;
        if (selected) {
            context.setFillColor(selectedFill);
            context.fillRoundedRect(seg, 5);
        }
        // The colour serves the image as well as the text; a segment with an image doesn't draw
        // its label.
        const Color title = selected ? selectedTitle : Color::label();
        if (!segments_[i].image.empty()) {
            Size is = segments_[i].image.size();
            context.drawImage(segments_[i].image,
                              {seg.midX() - is.width / 2, seg.midY() - is.height / 2, is.width, is.height}, 1,
                              title);
        } else {
            ParagraphStyle centred;
            centred.alignment = TextAlignment::center;
            context.drawText(AttributedString(segments_[i].label, {font(), title, centred}),
                             {seg.minX(), (bounds().height() - lineHeight) / 2, seg.width(), lineHeight},
                             {LineBreakMode::byTruncatingTail, 1, false});
        }
        x += widths[i];
    }
}

// Only the point of release counts. One outside the bounds, or in the margin beside the segments,
// does nothing.
void SegmentedControl::mouseUp(const MouseEvent& e) {
    Point p = convertFrom(e.locationInWindow, nullptr);
    if (!bounds().contains(p))
        return;
    double x = 1;
    auto widths = segmentWidths();
    for (size_t i = 0; i < widths.size(); ++i) {
        // The right edge is excluded, so that a border belongs to one segment only: with widths 50
        // and 60, x = 51 is the second.
        if (p.x >= x && p.x < x + widths[i]) {
            clickSegment(int(i));
            return;
        }
        x += widths[i];
    }
}

}  // namespace mac
