#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "platform/Geometry.h"

namespace cv {

struct RunningApp;

// The self-test part "volume": the mouse wheel turns the output volume with Control+Option held
// or over the menu bar, for a line-by-line wheel and for a smoothed one. The volume is 50 while
// the test runs and back where it was afterwards (the run's restore journal holds it too).
class VolumeTest {
  public:
    explicit VolumeTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();

    void run();

    // The output volume as a whole number; nothing when it cannot be read or set.
    static std::optional<int64_t> outputVolume();
    static void setOutputVolume(int64_t volume);

  private:
    void lineStep(int32_t delta, mac::Point at, uint64_t flags);
    // Four continuous 12-point steps (twice `step`), as a smoothed wheel sends them.
    void smoothWheel(int32_t step, mac::Point at, uint64_t flags);
    void skipBoth(const std::string& reason);

    RunningApp& app_;
};

}  // namespace cv
