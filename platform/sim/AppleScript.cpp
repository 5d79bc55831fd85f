/*
 * Answers script source by matching text against simulated state instead of running a real
 * interpreter. Volume commands are tried first and act on the shared desktop; other text goes to
 * the simulated Finder. Work from other threads is queued on the main loop while the caller
 * blocks, so that loop must be running or the caller never returns.
 */
#include "platform/AppleScript.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MainThread.h"
#include "platform/sim/apps/FinderScripting.h"

namespace mac {

std::optional<int64_t> ScriptValue::integer() const {
    if (const auto* i = std::get_if<int64_t>(&v_))
        return *i;
    // The fraction is dropped toward zero: 2.7 gives 2.
    if (const auto* d = std::get_if<double>(&v_))
        return static_cast<int64_t>(*d);
    return std::nullopt;
}

std::optional<double> ScriptValue::number() const {
    if (const auto* i = std::get_if<int64_t>(&v_))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v_))
        return *d;
    return std::nullopt;
}

namespace {

// Runs work on the main thread and waits for it; on the main thread it runs at once. The
// simulated Finder answers `latency` seconds late, with the main loop running meanwhile.
template <class T>
T onMain(std::function<T()> work) {
    auto& scripting = sim::FinderScripting::shared();
    if (sim::isMainThread()) {
        if (scripting.latency > 0)
            RunLoop::main().runFor(scripting.latency);
        return work();
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // `std::function` needs a copyable callable and a promise only moves, hence the shared
    // pointer.
    RunLoop::main().asyncAfter(scripting.latency, [promise, work] { promise->set_value(work()); });
    return future.get();
}

// The system's own volume commands, answered by the simulated output; nothing for other scripts.
std::optional<ScriptResult> volumeScript(const std::string& text) {
    static constexpr std::string_view read = "output volume of (get volume settings)";
    static constexpr std::string_view set = "set volume output volume ";
    sim::Desktop& desktop = sim::Desktop::shared();
    if (text == read) {
        if (!desktop.volumeAdjustable)
            return ScriptResult{ScriptValue("missing value"), std::nullopt};
        // Rounding matters: 0.29 * 100 falls just below 29 in floating point, and a plain cast
        // would give 28.
        return ScriptResult{ScriptValue(static_cast<int64_t>(std::lround(desktop.volume * 100))),
                            std::nullopt};
    }
    if (!text.starts_with(set))
        return std::nullopt;
    const std::string number = text.substr(set.size());
    // Six digits at most keep `std::stoi` below within range; a sign or space is refused too.
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
        return ScriptResult{};  // does not compile
    // "150" is clamped to 100 and sets 1.0. With a fixed volume nothing changes, yet the script
    // still succeeds.
    if (desktop.volumeAdjustable)
        desktop.setVolume(std::clamp(std::stoi(number), 0, 100) / 100.0);
    return ScriptResult{ScriptValue(), std::nullopt};
}

}  // namespace

namespace AppleScript {

ScriptResult run(std::string_view source) {
    std::string text(source);
    // On the main thread volume commands skip the Finder's latency; from other threads they wait
    // it out in `onMain`.
    if (sim::isMainThread())
        if (auto volume = volumeScript(text))
            return *volume;
    return onMain<ScriptResult>([text] {
        if (auto volume = volumeScript(text))
            return *volume;
        return sim::FinderScripting::shared().run(text);
    });
}

int32_t permissionToAutomate(const std::string& bundleIdentifier, bool askUserIfNeeded) {
    return onMain<int32_t>([bundleIdentifier, askUserIfNeeded]() -> int32_t {
        // Any other application gets this answer, also after the latency.
        if (bundleIdentifier != "com.apple.finder")
            return applicationNotRunning;
        return sim::FinderScripting::shared().permission(askUserIfNeeded);
    });
}

}  // namespace AppleScript

}  // namespace mac
