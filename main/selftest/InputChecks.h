#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/placement/DragSnap.h"
#include "main/placement/SnapMove.h"

namespace cv {

struct RunningApp;
class FeatureChecks;

// Feature checks 15 to 29: the mouse wheel, keyboard snapping, the Dock's items, wheel volume,
// clipboard history on a scratch pasteboard, pause and exclusions, the practice box and crash
// reports. The pause and the exclusion list are put back as found; the general pasteboard is
// never touched.
namespace InputChecks {

void add(FeatureChecks& checks, RunningApp& app);

// One row of the keyboard-snapping table: from a zone (or none) with an arrow key.
struct SnapMoveCase {
    std::optional<DragSnap::Zone> from;
    int64_t key = 0;
    SnapMove::Result expected;
};
const std::vector<SnapMoveCase>& snapMoveTable();
using SnapMoveAnswer = std::function<SnapMove::Result(std::optional<DragSnap::Zone>, int64_t)>;
// Check 18's judgement of the table by `next`: passed, and "9 moves" or the count of wrong rows.
std::pair<bool, std::string> judgeSnapMoves(const std::vector<SnapMoveCase>& table,
                                            const SnapMoveAnswer& next);

}  // namespace InputChecks

}  // namespace cv
