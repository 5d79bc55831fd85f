#pragma once

#include <deque>
#include <string>

#include "main/core/keys/KeyStep.h"

namespace cv {

// While the self-test runs, notes each key that reaches this point of the road with the
// application that has it; it never takes a key.
class KeyTrace : public KeyStep {
  public:
    static constexpr size_t limit = 12;

    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
    // Oldest first, at most `limit`.
    const std::deque<std::string>& lines() const { return lines_; }
    // Empties the trace, so that what follows shows the keys of one step.
    void clear() { lines_.clear(); }

  private:
    std::deque<std::string> lines_;
};

}  // namespace cv
