#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace cv {

// Layer fills and borders that follow the appearance: a layer holds fixed colours, so each
// painted view has its colours resolved again whenever the application's appearance changes.
namespace LayerColours {

// Makes `view` layer-backed and sets its layer's background from `fill` and border from
// `border`, resolved for the view's appearance now and after every change of it. A missing
// colour leaves that layer property alone. The view keeps its colours itself; a later paint of
// the same view wins.
void paint(const std::shared_ptr<mac::View>& view, std::optional<mac::Color> fill,
           std::optional<mac::Color> border);

}  // namespace LayerColours

}  // namespace cv
