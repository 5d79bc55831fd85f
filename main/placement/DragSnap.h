#pragma once

#include "platform/Geometry.h"

namespace cv::DragSnap {

// Whether the system's own edge tiling is on: window management's "EnableTilingByEdgeDrag"
// when it is a Boolean, else true. Read afresh on every call.
bool macOSTilingOn();

// The pointer's press, drags and release, in window-server coordinates. Until drag snap is built
// they do nothing.
void mouseDown(mac::Point at);
void dragged(mac::Point to);
void mouseUp(mac::Point at);

}  // namespace cv::DragSnap
