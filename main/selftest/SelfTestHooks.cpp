/*
 * Turns a named notification into one action: running or interrupting the self-test, reporting the
 * application's state, relaunching it, or writing the release notes' appearance to files.
 * handleHook picks the action by name and hands over the notification's object as text, from which
 * the part names or the last version are taken. Reports leave through mac::LogFiles, so the sender
 * finds them in a file. The run itself belongs to the driver, and the application's live state
 * comes in through the environment's callbacks, which may be unset.
 */
#include "main/selftest/SelfTestHooks.h"

#include <chrono>
#include <optional>
#include <thread>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/SelfTestDriver.h"
#include "platform/Accessibility.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Log.h"
#include "platform/LogFiles.h"
#include "platform/RunLoop.h"
#include "platform/ui/Rendering.h"

namespace cv {

namespace {

const mac::Logger& hookLog() {
    static const mac::Logger logger("com.corvalen.mac", "hooks");
    return logger;
}

std::string hookTimestampUtc() {
    return DetailText::date(mac::mainLoop().now());
}

}  // namespace

// A name that matches no branch does nothing. The self-test branches come back only when the
// driver's run has ended, because runSelfTest works through the run before it returns.
void SelfTestHooks::handleHook(std::string_view name, const mac::DistributedNotification& notification) {
    // A missing object is treated like an empty one, so the branches below need no case of their
    // own for it.
    const std::string object = notification.object.value_or("");
    if (name == "selftest") {
        driver_.runSelfTest(std::nullopt);
    } else if (name == "selftestpart") {
        // This passes a set even when it is empty. An absent value would ask for the full run with
        // its feature checks, so an object naming nothing must not become one.
        driver_.runSelfTest(partNames(object));
    } else if (name == "selftestesc") {
        pressEscapeThreeTimes();
    } else if (name == "status") {
        mac::LogFiles::writeText("status", statusLine());
    } else if (name == "relaunch") {
        relaunch();
    } else if (name == "updatedpreview") {
        // Anything but a version of digits and dots means there is no last version.
        updatedPreview(isVersionText(object) ? object : std::string());
    } else if (name == "whatsnewsnapshot") {
        whatsNewSnapshot();
    }
}

// For "a,,b" the pieces are "a", an empty one that is dropped, and "b". The last piece ends at the
// text's size, which moves `start` past it and ends the loop. Being a set, the result holds a
// repeated name once and loses the order given.
std::set<std::string> SelfTestHooks::partNames(std::string_view object) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= object.size()) {
        size_t comma = object.find(',', start);
        if (comma == std::string_view::npos)
            comma = object.size();
        if (comma > start)
            names.emplace(object.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

void SelfTestHooks::pressEscapeThreeTimes() {
    // A source of the HID state carries no marker: the input lock counts these as the user's.
    auto source = mac::EventSource::create(mac::EventSourceState::hidSystem);
    // A person's presses come a moment apart; on a virtual clock a real pause moves no time at
    // all, so the presses go out at once.
    const bool paced = !mac::mainLoop().clock().isVirtual();
    for (int i = 0; i < 3; ++i) {
        if (source) {
            mac::postEvent(mac::Event::keyboard(source.get(), mac::KeyCode::escape, true));
            // The release has to follow each press, or the next key-down would arrive while the
            // key still counts as held.
            mac::postEvent(mac::Event::keyboard(source.get(), mac::KeyCode::escape, false));
        }
        if (paced)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

std::string SelfTestHooks::statusLine() const {
    // A callback that was not set reads as "false", so the line keeps all its fields.
    auto flag = [](const std::function<bool()>& read) { return read && read() ? "true" : "false"; };
    const mac::Bundle& bundle = mac::Bundle::main();
    return hookTimestampUtc() +
           " accessibility=" + (mac::Accessibility::isProcessTrusted() ? "true" : "false") +
           " screenRecording=" + flag(environment_.previewsPermitted) +
           " previews=" + flag(environment_.previewsEnabled) + " tap=" + flag(environment_.tapInstalled) +
           " build=" + bundle.version().value_or("?") + " path=" + bundle.bundlePath().string() + "\n";
}

void SelfTestHooks::relaunch() {
    // The bundle path reaches the shell as $0, never inside the command text.
    mac::ChildProcess shell;
    shell.executable = "/bin/sh";
    // The second's wait lets this process end first; `open` on an application still running would
    // only bring that one forward.
    shell.arguments = {"-c", "sleep 1; /usr/bin/open \"$0\"", mac::Bundle::main().bundlePath().string()};
    if (!shell.launch())
        hookLog().log("relaunch: the shell could not be started");
    // A run in progress stops at once and puts everything back as it ends, before the
    // application quits; restoring now would leave what the run still does unrecorded.
    if (environment_.terminate)
        environment_.terminate();
    else
        driver_.restoreBeforeExit();
}

// Dots may stand anywhere: "1.7" passes, while "1.7b", an empty text and one over 32 characters do
// not.
bool SelfTestHooks::isVersionText(std::string_view text) {
    if (text.empty() || text.size() > 32)
        return false;
    for (char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

void SelfTestHooks::updatedPreview(const std::string& lastVersion) {
    std::optional<std::string> last;
    if (!lastVersion.empty())
        last = lastVersion;
    UpdatedWindow& window = updatedWindow_;
    const std::string current = WhatsNewController::currentVersion();
    window.show(WhatsNewController::releasesSince(last, current, WhatsNewController::releases()), current);
    // The line reads like "since 1.5: first item | second item", or "since none: " when no last
    // version was given.
    std::string first = "since " + last.value_or("none") + ": ";
    for (size_t i = 0; i < window.shownItems().size(); ++i)
        first += (i ? " | " : "") + window.shownItems()[i];
    first += "\n";
    mac::LogFiles::writeText("updated", first);
    // The first line is already on file by now; the delayed write carries it again together with
    // the sizes. The block holds the window and its lifetime token, not this object, and gives up
    // if the window is gone when the second has passed.
    mac::mainLoop().asyncAfter(1.0, [&window, alive = window.lifetime(), first] {
        if (!alive.lock())
            return;
        std::string sizes;
        for (const auto& entry : window.cardSizes()) {
            if (!sizes.empty())
                sizes += "; ";
            sizes += "wanted " + std::to_string(long(entry.wanted)) + " text " +
                     std::to_string(long(entry.text->frame().height())) + " card " +
                     std::to_string(long(entry.card->frame().height()));
        }
        mac::LogFiles::writeText("updated", first + sizes + "\n");
        if (mac::View* view = window.contentViewForChecks())
            mac::writeViewPNG(*view, view->bounds().size, mac::LogFiles::path("updated", ".png").string());
    });
}

void SelfTestHooks::whatsNewSnapshot() {
    auto content = whatsNew_.content();
    mac::writeViewPNG(*content, {480, 480}, mac::LogFiles::path("whatsnew", ".png").string());
}

}  // namespace cv
