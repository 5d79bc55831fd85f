/*
 * Arranges a list of views in a column or a row, with gaps, edge insets, an alignment across the
 * axis and a distribution of spare space along it. Setters and list changes only store state and
 * ask for layout; the frames are set later, in layout. Measuring (fittingSize, heightForWidth) and
 * layout both start from visibleViews and gapAfter, and rows share rowWidths, so a change to one
 * side usually needs the same change on the other. The arranged list is kept apart from the view's
 * subviews, and a view has to be in both to get a place.
 */
#include "platform/ui/StackView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mac {

StackView::StackView(LayoutAxis orientation) : orientation_(orientation) {
    alignment_ = orientation == LayoutAxis::vertical ? StackAlignment::centre : StackAlignment::centre;
}

std::shared_ptr<StackView> StackView::make(LayoutAxis orientation, std::vector<std::shared_ptr<View>> views) {
    auto s = std::make_shared<StackView>(orientation);
    for (auto& v : views)
        s->addArrangedSubview(v);
    s->setFrameSize(s->fittingSize());
    return s;
}

void StackView::setOrientation(LayoutAxis o) {
    orientation_ = o;
    setNeedsLayout();
}

void StackView::setAlignment(StackAlignment a) {
    alignment_ = a;
    setNeedsLayout();
}

void StackView::setDistribution(StackDistribution d) {
    distribution_ = d;
    setNeedsLayout();
}

void StackView::setSpacing(double s) {
    spacing_ = s;
    setNeedsLayout();
}

void StackView::setEdgeInsets(EdgeInsets e) {
    insets_ = e;
    setNeedsLayout();
}

void StackView::setCustomSpacing(double spacing, const View& after) {
    // The gap is keyed by the view's address, not its index, so it follows the view when the order
    // changes. removeArrangedSubview drops the entry.
    custom_[&after] = spacing;
    setNeedsLayout();
}

double StackView::customSpacing(const View& after) const {
    auto it = custom_.find(&after);
    return it == custom_.end() ? spacing_ : it->second;
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    insertArrangedSubview(std::move(view), arranged_.size());
}

void StackView::insertArrangedSubview(std::shared_ptr<View> view, size_t index) {
    if (!view)
        return;
    // A view that is already arranged is moved, not listed twice. The index counts positions after
    // this removal.
    std::erase_if(arranged_, [&](auto& v) { return v == view; });
    // Adding a view again at the end of a list of three passes index 3, but only two are left
    // after the removal, so the index is cut to 2.
    index = std::min(index, arranged_.size());
    arranged_.insert(arranged_.begin() + long(index), view);
    if (view->superview() != this)
        addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(View& view) {
    // Only the arranged list and the custom gap are touched here. The view is not taken out of its
    // superview, so it can stay on screen with its last frame.
    std::erase_if(arranged_, [&](auto& v) { return v.get() == &view; });
    custom_.erase(&view);
    setNeedsLayout();
}

std::vector<View*> StackView::visibleViews() const {
    std::vector<View*> out;
    // Hidden views, and views that now belong to another superview, take neither space nor a gap,
    // but they keep their place in the list.
    for (auto& v : arranged_)
        if (!v->isHidden() && v->superview() == this)
            out.push_back(v.get());
    return out;
}

double StackView::gapAfter(const View& v) const {
    return customSpacing(v);
}

Size StackView::fittingSize() const {
    auto views = visibleViews();
    double along = 0, across = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        Size s = views[i]->fittingSize();
        bool vertical = orientation_ == LayoutAxis::vertical;
        along += vertical ? s.height : s.width;
        across = std::max(across, vertical ? s.width : s.height);
        // A gap follows each view but the last, so a custom gap set after the last visible view
        // has no effect.
        if (i + 1 < views.size())
            along += gapAfter(*views[i]);
    }
    Size out = orientation_ == LayoutAxis::vertical
                   ? Size{across + insets_.left + insets_.right, along + insets_.top + insets_.bottom}
                   : Size{along + insets_.left + insets_.right, across + insets_.top + insets_.bottom};
    if (fixedWidth())
        out.width = *fixedWidth();
    if (fixedHeight())
        out.height = *fixedHeight();
    // A narrower column may need taller views, so the height is measured again at the fixed width.
    // A fixed height survives this, because heightForWidth returns it first.
    if (orientation_ == LayoutAxis::vertical && fixedWidth())
        out.height = heightForWidth(*fixedWidth());
    return out;
}

namespace {

// Widths of a row's views in `available` points: fitting widths, with the free space (or the
// shortfall) going to the views that hug least.
std::vector<double> rowWidths(const std::vector<View*>& views, double available,
                              StackDistribution distribution) {
    std::vector<double> widths;
    double total = 0;
    for (View* v : views) {
        widths.push_back(v->fittingSize().width);
        total += widths.back();
    }
    if (views.empty())
        return widths;
    if (distribution == StackDistribution::fillEqually) {
        // Equal shares ignore both fitting and fixed widths, and stop at 0 when the gaps and
        // insets use up the whole row.
        std::fill(widths.begin(), widths.end(), std::max(0.0, available / double(views.size())));
        return widths;
    }
    // Positive when there is space to spare, negative when the views don't fit.
    double extra = available - total;
    // With equalSpacing the views keep their widths, even when they don't fit; layout puts the
    // spare space into the gaps.
    if (extra == 0 || distribution == StackDistribution::equalSpacing)
        return widths;
    if (extra < 0 || distribution == StackDistribution::fill ||
        distribution == StackDistribution::gravityAreas) {
        float lowest = 1000;
        for (View* v : views)
            lowest = std::min(lowest, v->huggingPriority(LayoutAxis::horizontal));
        std::vector<size_t> flexible;
        // The lowest priority is taken over all views, fixed ones included. If only fixed views
        // have it, this list stays empty, the loop below does nothing and no width changes.
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i]->huggingPriority(LayoutAxis::horizontal) == lowest && !views[i]->fixedWidth())
                flexible.push_back(i);
        // Only views that hug less than the controls grow; every view may shrink.
        if (extra > 0 && (lowest >= 500 && distribution == StackDistribution::gravityAreas))
            return widths;
        // The difference is split evenly, whatever the views' own widths. Two views of 100 in 300
        // points leave 100 over: one flexible view becomes 200, two become 150 each.
        for (size_t i : flexible)
            widths[i] = std::max(0.0, widths[i] + extra / double(flexible.size()));
    }
    return widths;
}

}  // namespace

double StackView::heightForWidth(double width) const {
    if (fixedHeight())
        return *fixedHeight();
    auto views = visibleViews();
    double innerWidth = width - insets_.left - insets_.right;
    if (orientation_ == LayoutAxis::vertical) {
        double h = insets_.top + insets_.bottom;
        for (size_t i = 0; i < views.size(); ++i) {
            // Unless the alignment is fill, a view is no wider than it asks for, so text that fits
            // on one line isn't measured at the full column width.
            double w = alignment_ == StackAlignment::fill
                           ? innerWidth
                           : std::min(innerWidth, views[i]->fittingSize().width);
            h += views[i]->heightForWidth(w);
            if (i + 1 < views.size())
                h += gapAfter(*views[i]);
        }
        return h;
    }
    double gaps = 0;
    for (size_t i = 0; i + 1 < views.size(); ++i)
        gaps += gapAfter(*views[i]);
    // The heights depend on the widths the views will really get, so the row is divided first,
    // with the gaps already taken off, as layout does.
    auto widths = rowWidths(views, innerWidth - gaps, distribution_);
    double h = 0;
    for (size_t i = 0; i < views.size(); ++i)
        h = std::max(h, views[i]->heightForWidth(widths[i]));
    return h + insets_.top + insets_.bottom;
}

void StackView::layout() {
    auto views = visibleViews();
    Rect b = bounds();
    double innerW = b.width() - insets_.left - insets_.right;
    double innerH = b.height() - insets_.top - insets_.bottom;
    // Offsets from the top left; turned into the view's own coordinates at the end.
    auto place = [&](View* v, double x, double yFromTop, double w, double h) {
        // Coordinates that run upwards need the distance from the bottom edge: in a height of 100,
        // a view 20 high placed 10 from the top gets y = 70.
        double y = isFlipped() ? yFromTop : b.height() - yFromTop - h;
        v->setFrame({b.minX() + x, b.minY() + y, w, h});
    };
    if (orientation_ == LayoutAxis::vertical) {
        std::vector<double> heights;
        std::vector<double> widths;
        double total = 0;
        for (View* v : views) {
            double w = alignment_ == StackAlignment::fill ? innerW : std::min(innerW, v->fittingSize().width);
            // A fixed width wins over the fill alignment and may exceed the inner width.
            if (v->fixedWidth())
                w = *v->fixedWidth();
            widths.push_back(w);
            heights.push_back(v->heightForWidth(w));
            total += heights.back();
        }
        for (size_t i = 0; i + 1 < views.size(); ++i)
            total += gapAfter(*views[i]);
        double extra = innerH - total;
        if (!views.empty() && extra > 0 && distribution_ == StackDistribution::fill) {
            float lowest = 1000;
            for (View* v : views)
                lowest = std::min(lowest, v->huggingPriority(LayoutAxis::vertical));
            // The first view with the lowest vertical priority takes all the spare height; without
            // the break, views that tie would each get the whole amount.
            for (size_t i = 0; i < views.size(); ++i)
                if (views[i]->huggingPriority(LayoutAxis::vertical) == lowest) {
                    heights[i] += extra;
                    break;
                }
        } else if (!views.empty() && distribution_ == StackDistribution::fillEqually) {
            // The total still holds the fitting heights here, so taking them off leaves just the
            // gaps. This has to happen before the heights are overwritten.
            double gaps = total - std::accumulate(heights.begin(), heights.end(), 0.0);
            std::fill(heights.begin(), heights.end(), std::max(0.0, (innerH - gaps) / double(views.size())));
        }
        double y = insets_.top;
        for (size_t i = 0; i < views.size(); ++i) {
            double x = insets_.left;
            if (alignment_ == StackAlignment::centre)
                x += (innerW - widths[i]) / 2;
            else if (alignment_ == StackAlignment::trailing)
                x += innerW - widths[i];
            // Only the position across the axis is rounded, since centring can give half points;
            // positions along the axis are plain sums.
            place(views[i], std::round(x), y, widths[i], heights[i]);
            y += heights[i];
            // With equalSpacing the spare height is added to the normal gaps: three views with 30
            // points over get 15 more in each of the two gaps. When nothing is over, the gaps stay
            // as they are.
            if (i + 1 < views.size())
                y += distribution_ == StackDistribution::equalSpacing && views.size() > 1 && extra > 0
                         ? gapAfter(*views[i]) + extra / double(views.size() - 1)
                         : gapAfter(*views[i]);
        }
        return;
    }
    double gaps = 0;
    for (size_t i = 0; i + 1 < views.size(); ++i)
        gaps += gapAfter(*views[i]);
    auto widths = rowWidths(views, innerW - gaps, distribution_);
    double x = insets_.left;
    // Summed from the final widths, so what remains of the inner width is just the space that
    // rowWidths did not hand out.
    double used = gaps;
    for (double w : widths)
        used += w;
    for (size_t i = 0; i < views.size(); ++i) {
        // Each view is measured at the width it was given, and is cut to the inner height if it
        // would be taller.
        double h = alignment_ == StackAlignment::fill ? innerH
                                                      : std::min(innerH, views[i]->heightForWidth(widths[i]));
        double y = insets_.top;
        if (alignment_ == StackAlignment::centre)
            y += (innerH - h) / 2;
        else if (alignment_ == StackAlignment::trailing)
            y += innerH - h;
        place(views[i], x, std::round(y), widths[i], h);
        x += widths[i];
        if (i + 1 < views.size())
            x += distribution_ == StackDistribution::equalSpacing && views.size() > 1 && innerW > used
                     ? gapAfter(*views[i]) + (innerW - used) / double(views.size() - 1)
                     : gapAfter(*views[i]);
    }
}

}  // namespace mac
