#pragma once

#include "main/core/keys/KeyStep.h"

namespace cv {

// The § key under Escape as forward Delete. It rewrites and lets the road go on, so the later
// steps see a forward Delete; Shift+§ still types ±.
class SectionDelete : public KeyStep {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
};

}  // namespace cv
