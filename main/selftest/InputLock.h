#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main/core/keys/HeldInput.h"
#include "main/core/keys/InputGate.h"
#include "platform/RunLoop.h"

namespace cv {

class SelfTestState;

// The self-test's lock on the user's keyboard and mouse. While it is on, every event that carries
// none of Corvalen's markers is dropped, so the user cannot spoil a run; pressing Escape three
// times within two seconds stops the run, and after eight minutes the lock lets go by itself.
// Releases of keys, modifiers and buttons held when the lock started still pass, so no key is
// left stuck down.
class InputLock : public InputGate {
  public:
    static constexpr double timeLimit = 480;
    static constexpr double escWindow = 2.0;
    // The panel's hint once Escape was pressed three times.
    static constexpr const char* stopNote =
        "Stopping: you pressed Esc three times. Your keyboard and mouse work again.";

    // `held` follows what the user holds down; `note` writes a line into the progress panel's
    // hint.
    InputLock(SelfTestState& state, const HeldInput& held, std::function<void(const std::string&)> note);
    ~InputLock() override;
    InputLock(const InputLock&) = delete;
    InputLock& operator=(const InputLock&) = delete;

    // Turns the lock on for a new run: clears an earlier stop and the earlier Escape presses.
    // `heldModifiers` are the modifier flags down at this moment.
    void start(mac::Date now, uint64_t heldModifiers);
    // Turns the lock off; a stop by Escape stays recorded.
    void stop();
    bool isOn() const { return shut_; }

    bool blocks(mac::EventType type, const mac::Event& event, mac::Date now) override;

  private:
    void timeLimitReached();

    SelfTestState& state_;
    const HeldInput& held_;
    std::function<void(const std::string&)> note_;
    std::vector<mac::Date> escPresses_;
    mac::TimerRef timer_;
    // Held when the lock started: their releases pass.
    HeldInput::Keys heldKeys_;
    HeldInput::Buttons heldButtons_;
    uint64_t heldModifiers_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
