#pragma once

#include <array>
#include <cstdint>

#include "main/core/keys/EventFlags.h"

namespace cv {

// The key-downs the steps of the key road may act on, as a table by key code and the modifiers
// held (Shift, Control, Option, Command): each entry holds one bit per step. A key no step
// marked passes the road with one lookup. Codes beyond the table reach every step.
class KeyInterest {
  public:
    static constexpr int64_t codes = 256;
    using Steps = uint16_t;
    static constexpr Steps everyStep = 0xFFFF;

    // The steps that marked the key with the modifiers in `flags`.
    Steps steps(int64_t code, uint64_t flags) const {
        if (code < 0 || code >= codes)
            return everyStep;
        return table_[index(code, flags)];
    }

    // Forgets every mark; later marks are made for `step` (0 to 15).
    void clear() { table_.fill(0); }
    void markFor(int step) { bit_ = static_cast<Steps>(1u << step); }

    // What a step marks: a key with exactly these modifiers, a key with any modifiers, or every
    // key.
    void add(int64_t code, uint64_t mods) {
        if (code >= 0 && code < codes)
            table_[index(code, mods)] |= bit_;
    }
    void addAnyModifiers(int64_t code) {
        for (uint64_t m = 0; m < combinations; ++m)
            add(code, m << shiftBit);
    }
    void addEveryKey() {
        for (Steps& entry : table_)
            entry |= bit_;
    }

  private:
    // Shift, Control, Option and Command are four adjacent bits of the flag word.
    static constexpr int shiftBit = 17;
    static constexpr uint64_t combinations = 16;
    static_assert(modifierMask == (combinations - 1) << shiftBit);

    static size_t index(int64_t code, uint64_t flags) {
        return static_cast<size_t>(code) * combinations + ((flags & modifierMask) >> shiftBit);
    }

    std::array<Steps, codes * combinations> table_{};
    Steps bit_ = 0;
};

}  // namespace cv
