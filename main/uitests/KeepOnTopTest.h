#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"

namespace cv {

struct RunningApp;
class PinnedWindow;

// The self-test part "keepontop": Control+Option+T pins a TextEdit window, the test's own Finder
// window moved over it makes the pin show its live copy, a click on the copy brings TextEdit
// forward and Control+Option+T again lets it go. The user's own pins stay: one that the test's
// pin pushed out is pinned again at the end.
class KeepOnTopTest {
  public:
    static constexpr const char* fileName = "keep-on-top.txt";

    explicit KeepOnTopTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();

    void run(const std::filesystem::path& folder);

  private:
    void skipAll(const std::string& reason);
    void steps(const std::filesystem::path& folder, const std::string& textEdit);
    // The pin of the test's TextEdit window, or nothing.
    std::shared_ptr<PinnedWindow> ownPin() const;
    void unpinOwn();
    void cleanUp(const std::filesystem::path& folder);

    RunningApp& app_;
    int32_t textEditPid_ = 0;
    std::vector<std::shared_ptr<PinnedWindow>> userPins_;
};

}  // namespace cv
