#pragma once

#include <array>
#include <string_view>

#include "main/core/keys/KeyStep.h"

namespace cv {

// Home and End move to the start and end of the line, with Control of the document, with Shift
// selecting; left alone in applications that give them their own meaning.
class HomeEnd : public KeyStep {
  public:
    static constexpr std::array<std::string_view, 6> homeEndExcluded = {
        "com.apple.Terminal",   "com.googlecode.iterm2", "dev.warp.Warp-Stable",
        "com.microsoft.VSCode", "com.microsoft.Excel",   "com.microsoft.Word"};

    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
};

}  // namespace cv
