#pragma once

namespace cv::DragSnap {

// Whether the system's own edge tiling is on: window management's "EnableTilingByEdgeDrag"
// when it is a Boolean, else true. Read afresh on every call.
bool macOSTilingOn();

}  // namespace cv::DragSnap
