/*
 * Posts keyboard and mouse events from Corvalen's own event source, and steers TextEdit and the
 * Finder through Accessibility and the workspace. The input methods run the main loop for a moment
 * after posting, so that the effect can arrive before the caller looks for it. Methods that wait
 * for a state poll it against a deadline on the main loop's clock and look once more at the end.
 * The shared stop state is read before new input goes out and between polls.
 */
#include "main/selftest/TestOperations.h"

#include <algorithm>
#include <cctype>

#include "main/core/app/SelfTestState.h"
#include "main/core/keys/PostedEvents.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/ResultLog.h"
#include "platform/Events.h"
#include "platform/RunLoop.h"
#include "platform/Utf8.h"
#include "platform/WindowList.h"

namespace cv {

namespace {

// The cast matters: isxdigit is undefined for a negative char, which a byte of a non-ASCII name
// can be.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A document's location from the "AXDocument" attribute: a file URL, or a plain path.
std::optional<std::filesystem::path> documentPath(const std::string& document) {
    std::string rest = document;
    if (rest.starts_with("file://localhost/"))
        rest = rest.substr(16);
    else if (rest.starts_with("file:///"))
        rest = rest.substr(7);
    else if (!rest.starts_with("/"))
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Percent escapes are decoded byte by byte, so "/a%20b" becomes "/a b" and "%C3%A9"
        // becomes the two UTF-8 bytes of "é". A percent sign without two hex digits after it stays
        // as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && isHex(rest[i + 1]) && isHex(rest[i + 2])) {
            const int value = std::stoi(rest.substr(i + 1, 2), nullptr, 16);
            path += static_cast<char>(value);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return std::filesystem::path(path).lexically_normal();
}

// Compares by path components, not by text: for the folder "/t/test", "/t/test/a.txt" gives
// "a.txt" and is inside, while "/t/test2/a.txt" gives "../test2/a.txt" and is not. The folder
// itself gives "." and does not count. `item` has to be normalized already, as documentPath leaves
// it.
bool isInside(const std::filesystem::path& item, const std::filesystem::path& folder) {
    auto relative = item.lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

void TestOperations::press(uint16_t code, uint64_t flags) {
    if (state_.stopped)
        return;
    auto down = mac::Event::keyboard(ownEventSource(), code, true);
    down.setFlags(flags);
    mac::postEvent(down);
    state_.runLoopFor(0.05);
    // The key-up always follows its key-down, also after a stop.
    auto up = mac::Event::keyboard(ownEventSource(), code, false);
    // The key-up carries the same flags as the key-down, so both halves read as one shortcut.
    up.setFlags(flags);
    mac::postEvent(up);
    state_.runLoopFor(0.05);
    state_.runLoopFor(0.4);
}

bool TestOperations::typeText(const std::string& text) {
    if (!mac::isValidUtf8(text))
        return false;
    // True here means that the text was valid, not that it was typed: a stop before or during the
    // typing also answers true.
    if (state_.stopped)
        return true;
    // A stop ends the typing between two characters: after it, no key goes out.
    for (size_t start = 0; start < text.size() && !state_.stopped;) {
        size_t end = start + 1;
        // Continuation bytes have the form 10xxxxxx, so the character runs up to the next byte
        // that is not one: for "é" (C3 A9) `end` moves from 1 to 2.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        const std::string character = text.substr(start, end - start);
        for (bool down : {true, false}) {
            auto event = mac::Event::keyboard(ownEventSource(), 0, down);
            // Cleared flags keep a modifier the user happens to hold from turning the character
            // into a shortcut.
            event.setFlags(0);
            event.setText(character);
            mac::postEvent(event);
        }
        state_.runLoopFor(0.03);
        start = end;
    }
    state_.runLoopFor(0.3);
    return true;
}

void TestOperations::click(mac::Point point) {
    if (state_.stopped)
        return;
    // The stop is read once, before the pair. A stop during the wait after the button goes down
    // still lets the button come up, so no application is left in a drag.
    for (auto type : {mac::EventType::leftMouseDown, mac::EventType::leftMouseUp}) {
        auto event = mac::Event::mouse(ownEventSource(), type, point, mac::MouseButton::left);
        event.setFlags(0);
        mac::postEvent(event);
        state_.runLoopFor(0.08);
    }
}

void TestOperations::pumpEvents(double seconds) {
    // The application's windows get their events from the run loop itself, so running it in
    // short spells hands every event over as it comes.
    const double deadline = mac::mainLoop().now().sinceEpoch + seconds;
    // The last spell is cut to the time left: 0.12 seconds run as about 0.05, 0.05 and 0.02.
    while (mac::mainLoop().now().sinceEpoch < deadline)
        state_.runLoopFor(std::min(0.05, deadline - mac::mainLoop().now().sinceEpoch));
}

// The condition is tested before each wait, so one that holds already costs no time. It is called
// repeatedly, and once more after a timeout or a stop, so it must bear being called again.
bool TestOperations::waitFor(double timeout, const std::function<bool()>& condition) {
    const double deadline = mac::mainLoop().now().sinceEpoch + timeout;
    while (mac::mainLoop().now().sinceEpoch < deadline) {
        if (state_.stopped)
            break;
        if (condition())
            return true;
        state_.runLoopFor(0.2);
    }
    return condition();
}

// Counts windows by the owner's name; windows whose owner has no name are counted together under
// "?".
TestOperations::WindowCounts TestOperations::onScreenWindows() {
    WindowCounts counts;
    for (const auto& window : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
        ++counts[window.ownerName.empty() ? "?" : window.ownerName];
    return counts;
}

std::vector<std::string> TestOperations::newWindows(const WindowCounts& since) {
    std::vector<std::string> out;
    for (const auto& [owner, count] : onScreenWindows()) {
        auto it = since.find(owner);
        // An owner missing from `since` counts as 0 there. Only a higher count is reported: going
        // from 1 window to 2 is, closing one window and opening another is not.
        if (count > (it == since.end() ? 0 : it->second))
            out.push_back(owner);
    }
    return out;  // the map keeps them sorted
}

// Passed as launch arguments, the setting holds for that one launch and leaves the application's
// stored preferences alone.
mac::OpenConfiguration TestOperations::freshLaunch() {
    return {.arguments = {"-ApplePersistenceIgnoreState", "YES"}};
}

std::optional<mac::RunningApplication> TestOperations::runningApp(const std::string& bundleIdentifier) {
    auto apps = mac::RunningApplication::withBundleIdentifier(bundleIdentifier);
    if (apps.empty())
        return std::nullopt;
    return apps.front();
}

bool TestOperations::waitForEnd(const mac::RunningApplication& app, double seconds) {
    const double deadline = mac::mainLoop().now().sinceEpoch + seconds;
    while (mac::mainLoop().now().sinceEpoch < deadline && !state_.stopped) {
        if (app.isTerminated())
            return true;
        state_.runLoopFor(0.2);
    }
    // Asked again after the loop, so an end during the last wait, or just before a stop, still
    // counts.
    return app.isTerminated();
}

void TestOperations::quitTextEdit() {
    auto app = runningApp(textEditID);
    if (!app)
        return;
    // terminate() is a request that TextEdit can hold up, for instance with a question about
    // unsaved text; hence the wait and then the force. After a stop the wait gives up at once, and
    // a TextEdit still running is forced to quit without the 3 seconds.
    app->terminate();
    if (waitForEnd(*app, 3.0))
        return;
    app->forceTerminate();
    waitForEnd(*app, 2.0);
}

// Looks through the windows first and quits only afterwards, because force-quitting takes every
// window with it and asks nothing about unsaved text. One standard window that can't be tied to a
// test folder is enough to leave TextEdit running.
void TestOperations::closeLeftoverTestTextEdit(const std::vector<std::filesystem::path>& testFolders) {
    auto app = runningApp(textEditID);
    if (!app || testFolders.empty())
        return;
    auto windows =
        mac::AXElement::application(app->processIdentifier()).get<std::vector<mac::AXElement>>("AXWindows");
    std::vector<std::string> titles;
    for (const auto& window : windows.value_or(std::vector<mac::AXElement>{})) {
        if (window.get<std::string>("AXSubrole") != "AXStandardWindow")
            continue;
        auto document = window.get<std::string>("AXDocument");
        // An untitled document has no usable location, so it counts as the user's and not as a
        // test document.
        auto path = document ? documentPath(*document) : std::nullopt;
        const bool test = path && std::any_of(testFolders.begin(), testFolders.end(),
                                              [&](const auto& folder) { return isInside(*path, folder); });
        if (!test)
            return;  // a window of the user's: TextEdit stays
        titles.push_back(window.get<std::string>("AXTitle").value_or(""));
    }
    // Reached with no titles when TextEdit has no standard window or its windows couldn't be read:
    // nothing shows that it is left over from a test, so it stays.
    if (titles.empty())
        return;
    std::sort(titles.begin(), titles.end());
    log_.note("closed TextEdit left over from an earlier test run (" + DetailText::list(titles) + ")");
    app->forceTerminate();
    waitForEnd(*app, 3.0);
}

void TestOperations::ensureFront(const mac::RunningApplication& app, const std::string& label) {
    auto front = mac::Workspace::frontmostApplication();
    const std::string frontID = front && front->bundleIdentifier() ? *front->bundleIdentifier() : "?";
    // Only the note depends on who was in front; the activation below happens either way. "?"
    // stands for a missing front application or one without a bundle identifier.
    if (app.bundleIdentifier() != frontID)
        log_.note(frontID + " was in front " + label + "; bringing " +
                  app.localizedName().value_or("the app") + " back");
    app.activate();
    state_.runLoopFor(0.6);
}

std::optional<mac::TextRange> TestOperations::textRange(const mac::AXElement& element) {
    return element.get<mac::TextRange>("AXSelectedTextRange");
}

void TestOperations::setCaret(const mac::AXElement& element, int64_t position) {
    // A range of length 0 is a bare caret; a longer one would select text, which the next key
    // typed would replace.
    element.setAttribute("AXSelectedTextRange", mac::TextRange{position, 0});
    state_.runLoopFor(0.3);
}

void TestOperations::closeFinderWindows(const std::set<std::string>& named) {
    auto finder = runningApp(finderID);
    if (!finder || named.empty())
        return;
    auto windows = mac::AXElement::application(finder->processIdentifier())
                       .get<std::vector<mac::AXElement>>("AXWindows");
    for (const auto& window : windows.value_or(std::vector<mac::AXElement>{})) {
        auto title = window.get<std::string>("AXTitle");
        // Titles must match in full. Windows that share a listed title are all closed, and one
        // without a readable title is passed over.
        if (!title || !named.count(*title))
            continue;
        if (auto button = window.get<mac::AXElement>("AXCloseButton"))
            button->performAction("AXPress");
    }
}

void TestOperations::select(const std::filesystem::path& item) {
    mac::Workspace::activateFileViewer({item.string()});
    // The Finder opens the folder and selects the item in its own time, so the selection can't be
    // relied on right after the call.
    state_.runLoopFor(1.5);
}

}  // namespace cv
