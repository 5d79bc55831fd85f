#pragma once

#include <memory>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/KeyInterest.h"

namespace cv {

// A key-down as the steps of the key road see it: its code and flags as they are now (the section
// key may already have rewritten them) and the time it is handled.
struct KeyPress {
    int64_t code = 0;
    uint64_t flags = 0;
    bool autorepeat = false;
    // When the key went down: the event's own time.
    mac::Date at{};

    // Shift, Control, Option and Command, for comparing with a wanted combination.
    uint64_t mods() const { return flags & modifierMask; }
    uint64_t shiftPart() const { return flags & Flag::shift; }
};

// What one step decides for a key-down: leave it to the next step, rewrite it and let the later
// steps see the rewritten key, rewrite it (which ends the road and passes the key), or swallow it
// together with its key-up. Two words, so that a step hands it back in registers; work to queue
// for a swallowed key goes through the context (`KeyContext::swallow`).
struct KeyDecision {
    enum class Kind : uint8_t { next, rewriteAndGoOn, rewrite, swallow };
    Kind kind = Kind::next;
    // The key a rewrite makes; key codes fit in 16 bits.
    int32_t code = 0;
    uint64_t flags = 0;

    static constexpr KeyDecision next() { return {}; }
    static constexpr KeyDecision rewriteAndGoOn(int64_t code, uint64_t flags) {
        return {Kind::rewriteAndGoOn, static_cast<int32_t>(code), flags};
    }
    static constexpr KeyDecision rewrite(int64_t code, uint64_t flags) {
        return {Kind::rewrite, static_cast<int32_t>(code), flags};
    }
    // Swallows the key with nothing to do.
    static constexpr KeyDecision swallow() { return {Kind::swallow, 0, 0}; }
    // Whether the decision ends the road.
    bool taken() const { return kind == Kind::rewrite || kind == Kind::swallow; }
};
static_assert(sizeof(KeyDecision) == 16);

// The application that receives a key, computed at most once per event and only when a step
// asks for it.
class KeyContext {
  public:
    // `work` receives the work of a swallowing decision; the road queues it when that decision
    // ends the road.
    KeyContext(InputEnvironment& env, std::function<void()>& work) : env_(env), work_(work) {}

    // Starts over for another key: the application is asked again when a step needs it.
    void forgetApplication() { app_ = nullptr; }

    // Swallows the key with its key-up and has `work` queued after the tap's callback. A step
    // that asks for this returns the decision it gives.
    KeyDecision swallow(std::function<void()> work) {
        work_ = std::move(work);
        return KeyDecision::swallow();
    }

    const std::optional<KeyApp>& app() {
        if (!app_)
            if (!(app_ = env_.heldKeyApplication()))
                app_ = &env_.keyApplication();
        return *app_;
    }
    // The bundle identifier, empty without an application.
    std::string_view bundle() { return app() ? std::string_view(app()->bundle) : std::string_view(); }
    bool isFinder() {
        return answer(KeyApp::Question::isFinder, [](std::string_view b) { return b == finderBundle; });
    }
    // The answer to `question` about the bundle, worked out by `compute` for the first key sent
    // to the application and kept with it; without an application `compute` is asked about
    // the empty text.
    template <class Compute>
    bool answer(KeyApp::Question question, Compute&& compute) {
        const std::optional<KeyApp>& a = app();
        if (!a)
            return compute(std::string_view());
        int8_t& kept = a->answers[size_t(question)];
        if (kept < 0)
            kept = compute(std::string_view(a->bundle)) ? 1 : 0;
        return kept == 1;
    }
    // The answer to `question` when it is kept with an application the environment holds, read
    // without a call; nothing when `answer` must work it out.
    std::optional<bool> known(KeyApp::Question question) {
        if (!app_)
            app_ = env_.heldKeyApplication();
        if (!app_ || !*app_)
            return std::nullopt;
        const int8_t kept = (*app_)->answers[size_t(question)];
        if (kept < 0)
            return std::nullopt;
        return kept == 1;
    }

    static constexpr std::string_view finderBundle = "com.apple.finder";

  private:
    InputEnvironment& env_;
    std::function<void()>& work_;
    // Asked once per key, on first use.
    const std::optional<KeyApp>* app_ = nullptr;
};

// One step of the key road: a fix, or an open panel that takes the keys. Each looks at a
// key-down and decides; none acts inside the tap: what takes time is handed back as queued work.
class KeyStep {
  public:
    virtual ~KeyStep() = default;
    virtual KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) = 0;
    // Every change of the held modifiers, before any key of the road sees them.
    virtual void modifiersChanged(uint64_t flags) {}

    // Marks every key `decide` may act on now; for any other key it must answer next, and the
    // road does not ask. A step that marks nothing of its own is asked for every key.
    virtual void markKeys(KeyInterest& keys, InputEnvironment& env) { keys.addEveryKey(); }
    // The road's flag that its table of marked keys must be made again; none while the step is
    // on no road. The road owns the flag, so a step that outlives the road finds it gone, and a
    // road that outlives its steps never has to reach them.
    virtual void watchKeys(std::weak_ptr<bool> stale) { stale_ = std::move(stale); }

  protected:
    // Tells the road that `markKeys` would now mark other keys (a panel opened or closed).
    void keysChanged() {
        if (auto stale = stale_.lock())
            *stale = true;
    }

  private:
    std::weak_ptr<bool> stale_;
};

// Whether `value` is in `list`.
template <class List, class T>
bool isListed(const List& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace cv
