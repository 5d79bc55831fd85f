#pragma once

#include <memory>
#include <vector>

#include "main/core/keys/KeyStep.h"

namespace cv {

// Steps that stand in one place of the key road, asked in the order they were added: the open
// panels (Snap Assist, clipboard history, the window switcher) that take the keys while they
// show.
class KeyStepGroup : public KeyStep {
  public:
    void add(KeyStep& step) {
        steps_.push_back(&step);
        joined(step);
    }
    void addFirst(KeyStep& step) {
        steps_.insert(steps_.begin(), &step);
        joined(step);
    }
    void remove(KeyStep& step) {
        std::erase(steps_, &step);
        step.watchKeys({});
        keysChanged();
    }

    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override {
        for (KeyStep* step : steps_)
            if (KeyDecision d = step->decide(key, context, env); d.kind != KeyDecision::Kind::next)
                return d;
        return KeyDecision::next();
    }
    void modifiersChanged(uint64_t flags) override {
        for (KeyStep* step : steps_)
            step->modifiersChanged(flags);
    }
    // The keys of every step in the group.
    void markKeys(KeyInterest& keys, InputEnvironment& env) override {
        for (KeyStep* step : steps_)
            step->markKeys(keys, env);
    }
    void watchKeys(std::weak_ptr<bool> stale) override {
        KeyStep::watchKeys(stale);
        stale_ = stale;
        for (KeyStep* step : steps_)
            step->watchKeys(stale);
    }

  private:
    void joined(KeyStep& step) {
        step.watchKeys(stale_);
        keysChanged();
    }

    std::vector<KeyStep*> steps_;
    std::weak_ptr<bool> stale_;
};

}  // namespace cv
