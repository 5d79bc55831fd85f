#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "main/core/keys/InputEnvironment.h"

namespace cv::test {

// An environment for driving the dispatcher as data: the fixes that may act, the application
// that has the keys, and records of the work queued and the uses counted.
class FakeEnvironment : public InputEnvironment {
  public:
    std::set<Fix::Value> on;
    std::optional<KeyApp> app;
    bool editing = false;
    bool overMenuBar = false;
    bool natural = true;
    bool selfTest = false;

    std::vector<std::function<void()>> queued;
    std::vector<Fix> uses;
    int contextReads = 0;
    int editingReads = 0;

    void allOn() {
        for (auto f : Fix::allCases)
            on.insert(f);
    }

    bool isOn(Fix fix) override { return on.count(fix); }
    bool isSwitchedOn(Fix fix) override { return on.count(fix); }
    std::optional<KeyApp> keyApplication() override {
        ++contextReads;
        return app;
    }
    bool isEditingText(int32_t) override {
        ++editingReads;
        return editing;
    }
    bool isOverMenuBar(mac::Point) override { return overMenuBar; }
    bool readNaturalScrolling() override { return natural; }
    bool selfTestRunning() override { return selfTest; }
    void queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    void used(Fix fix, double) override { uses.push_back(fix); }
};

}  // namespace cv::test
