/*
 * Checks the making of new documents twice over: first by calling the application's maker
 * directly, then by driving Finder's context menu with posted mouse events and Accessibility
 * lookups. run() clears and recreates one folder that both checks share, so the first check
 * deletes its documents before the second waits for a file of the same name. The menu check works
 * out a click point in the Finder window, hands it to chooseTextDocument() and then waits for the
 * file and for its name to be open for editing. Failures come back as text and go into the result
 * log with the check's name.
 */
#include "main/uitests/NewItemTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PostedEvents.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/ExclusionLift.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/ProcessStatistics.h"
#include "platform/Workspace.h"

namespace cv {

namespace fs = std::filesystem;
using Elements = std::vector<mac::AXElement>;

namespace {

// Where Finder's context menu may lie relative to the click: beside the pointer, above or below.
constexpr double probeYs[] = {10, 30, 60, -10, -30, -60, -120, -200};

std::string roleOf(const mac::AXElement& element) {
    return element.get<std::string>("AXRole").value_or("");
}

// Depth-first search that keeps in `held` the scroll area with the greatest left edge. The
// comparison is strict, so of two with the same left edge the one met first stays.
void walk(const mac::AXElement& element, int depth, std::optional<mac::Rect>& held) {
    if (roleOf(element) == "AXScrollArea") {
        if (auto frame = axFrame(element); frame && frame->width() > 80 && frame->height() > 80) {
            if (!held || frame->minX() > held->minX())
                held = frame;
            // Reached for every scroll area that is large enough, taken or not, so areas nested
            // inside it are never considered. One that is too small is searched like any other
            // element.
            return;
        }
    }
    // The window itself is depth 0: an element at depth 5 is still examined above, but its
    // children are not.
    if (depth > 4)
        return;
    for (const auto& child : element.get<Elements>("AXChildren").value_or(Elements{}))
        walk(child, depth + 1, held);
}

// The frame of the window's "Content" section, when the window names its sections.
std::optional<mac::Rect> contentSection(const mac::AXElement& window) {
    auto sections = window.get<std::vector<mac::AXDictionary>>("AXSections");
    if (!sections)
        return std::nullopt;
    for (const auto& section : *sections) {
        auto description = section.find("SectionDescription");
        if (description == section.end())
            continue;
        // get_if gives null when the value holds another type, so a description that is no string
        // is skipped instead of throwing.
        const auto* text = std::get_if<std::string>(&description->second);
        if (!text || *text != "Content")
            continue;
        auto object = section.find("SectionObject");
        // A "Content" section without an element ends the search with nothing, and the caller
        // falls back to the scroll area.
        if (object == section.end() || !std::holds_alternative<mac::AXElement>(object->second))
            return std::nullopt;
        return axFrame(std::get<mac::AXElement>(object->second));
    }
    return std::nullopt;
}

// The menu at one of the probe points around `at`: the element there or one of four ancestors.
std::optional<mac::AXElement> menuNear(mac::Point at) {
    // At most sixteen probes: eight heights to the right of the click, then the same eight to the
    // left. For a click at (400, 300) the first probe is (430, 310).
    for (double dx : {30.0, -30.0})
        for (double dy : probeYs) {
            const mac::Point probe{static_cast<float>(at.x + dx), static_cast<float>(at.y + dy)};
            auto hit = mac::AXElement::systemWide().elementAtPosition(probe);
            if (!hit)
                continue;
            mac::AXElement element = *hit;
            // Step 0 tests the element that was hit, steps 1 to 4 its ancestors. A missing parent
            // becomes a default element, which the isValid() test is there to stop at.
            for (int up = 0; up <= 4 && element.isValid(); ++up) {
                if (roleOf(element) == "AXMenu")
                    return element;
                element = element.get<mac::AXElement>("AXParent").value_or(mac::AXElement());
            }
        }
    return std::nullopt;
}

std::string describeElementAt(mac::Point at) {
    auto hit =
        mac::AXElement::systemWide().elementAtPosition({static_cast<float>(at.x), static_cast<float>(at.y)});
    if (!hit)
        return "nothing";
    return hit->get<std::string>("AXRole").value_or("?") + " '" +
           hit->get<std::string>("AXTitle").value_or("") + "'";
}

std::string frontmostBundleID() {
    auto front = mac::Workspace::frontmostApplication();
    return front && front->bundleIdentifier() ? *front->bundleIdentifier() : "?";
}

// With `asClick` the modifier flags are cleared, so a key held at that moment does not turn the
// click into another one, and the click count is set to 1. A plain move is posted as it was made.
void postMouse(mac::EventType type, mac::Point at, mac::MouseButton button, bool asClick) {
    auto event = mac::Event::mouse(ownEventSource(), type, at, button);
    if (asClick) {
        event.setFlags(0);
        event.setIntegerValue(mac::EventField::mouseClickState, 1);
    }
    mac::postEvent(event);
}

}  // namespace

// The closure holds `app` by reference and builds a fresh test for each run, so `app` must outlive
// the returned part.
SelfTestPart NewItemTest::part(RunningApp& app) {
    return {"newitem",
            [&app](const fs::path& folder) { NewItemTest(app).run(folder); },
            true,
            {madeCheck, menuCheck}};
}

Elements NewItemTest::items(const mac::AXElement& menu) {
    Elements out;
    for (const auto& child : menu.get<Elements>("AXChildren").value_or(Elements{}))
        if (roleOf(child) == "AXMenuItem")
            out.push_back(child);
    return out;
}

std::optional<mac::Rect> NewItemTest::rightmostScrollArea(const mac::AXElement& window) {
    std::optional<mac::Rect> held;
    walk(window, 0, held);
    return held;
}

void NewItemTest::run(const fs::path& runFolder) {
    ExclusionLift lift(app_.core.excludedApps, TestOperations::finderID);
    app_.selfTest.panel().step("Testing right-click › New");
    const fs::path folder = runFolder / folderName;
    std::error_code ec;
    // Both checks compare exact file names, so documents left from an earlier run would make them
    // fail by pushing the new ones on to higher numbers.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);

    documentsCheck(folder);
    // The check needs the New menu: a user who switched it off has it on for the check alone.
    app_.selfTest.withFix(Fix::newItem, [&] { finderMenuCheck(folder); });
    TestOperations::closeFinderWindows({folderName});
}

void NewItemTest::documentsCheck(const fs::path& folder) {
    NewItem& maker = app_.newItem;
    const auto first = maker.create(NewItemKind::text, folder, true);
    const auto second = maker.create(NewItemKind::text, folder, true);
    // The blank document is a Word one where that kind is available and rich text otherwise. Its
    // name therefore varies, and only its size is judged.
    const NewItemKind blank =
        NewItemKind(NewItemKind::word).isAvailable() ? NewItemKind::word : NewItemKind::richText;
    const auto third = maker.create(blank, folder, true);

    std::error_code ec;
    uintmax_t size = 0;
    if (third) {
        // On an error file_size returns the largest value of its type, which would pass the `size
        // > 0` test below, so an error counts as 0.
        const uintmax_t bytes = fs::file_size(*third, ec);
        size = ec ? 0 : bytes;
    }
    // Nothing of the folder is left open: a file held open keeps its disk from being ejected.
    std::vector<std::string> held;
    // The paths are compared as text, so links in the folder's path are resolved first. The slash
    // at the end keeps a sibling such as "New Item Test 2" from matching, while the folder itself
    // still does.
    const std::string within = fs::weakly_canonical(folder, ec).string() + "/";
    for (auto& path :
         mac::ProcessStatistics::system().openPaths(mac::RunningApplication::current().processIdentifier()))
        if ((path + "/").starts_with(within))
            held.push_back(fs::path(path).filename().string());

    // `third` needs no test of its own: when it is missing, `size` is still 0.
    const bool passed = first && first->filename() == "New Text Document.txt" && second &&
                        second->filename() == "New Text Document (2).txt" && size > 0 && held.empty();
    auto name = [](const std::optional<fs::path>& file) { return file ? file->filename().string() : "-"; };
    app_.selfTest.log().check(madeCheck, passed,
                              name(first) + ", " + name(second) + ", " + name(third) + " " +
                                  std::to_string(size) + " bytes" +
                                  (held.empty() ? "" : "; left open: " + DetailText::list(held)));
    for (const auto& file : {first, second, third})
        if (file)
            fs::remove(*file, ec);
}

std::optional<std::string> NewItemTest::chooseTextDocument(mac::Point at) {
    TestOperations& ops = app_.selfTest.operations();
    const SelfTestState& state = app_.core.selfTest;
    // After a stop the Mac is the user's again: no pointer move or click goes out, but a button
    // pressed before the stop is always let go.
    if (!state.stopped)
        postMouse(mac::EventType::mouseMoved, at, mac::MouseButton::left, false);
    state.runLoopFor(0.3);
    // Remembered in a local because `stopped` can change while the run loop turns. Testing it
    // afresh for the release could leave the right button held down.
    const bool pressed = !state.stopped;
    if (pressed)
        postMouse(mac::EventType::rightMouseDown, at, mac::MouseButton::right, true);
    state.runLoopFor(0.08);
    if (pressed)
        postMouse(mac::EventType::rightMouseUp, at, mac::MouseButton::right, true);
    state.runLoopFor(0.08);

    std::optional<mac::AXElement> menu;
    // The last poll's answer stays in `menu`, so the wait's own result is not needed.
    ops.waitFor(3.0, [&] {
        menu = menuNear(at);
        return menu.has_value();
    });
    if (!menu) {
        // Described before Escape goes out, so the message shows the screen as the failed click
        // left it.
        const std::string under = describeElementAt(at);
        ops.press(mac::KeyCode::escape, 0);
        return "no menu appeared; clicked " + std::to_string(static_cast<int64_t>(at.x)) + "," +
               std::to_string(static_cast<int64_t>(at.y)) + ", under the pointer: " + under +
               ", front: " + frontmostBundleID();
    }

    const Elements entries = items(*menu);
    auto newEntry = std::find_if(entries.begin(), entries.end(), [](const mac::AXElement& item) {
        return item.get<std::string>("AXTitle") == "New";
    });
    if (newEntry == entries.end()) {
        ops.press(mac::KeyCode::escape, 0);
        std::vector<std::string> titles;
        for (const auto& item : entries)
            if (auto title = item.get<std::string>("AXTitle"); title && !title->empty())
                titles.push_back(*title);
        // Keeps the last eight titles: of twelve, the first four are dropped.
        if (titles.size() > 8)
            titles.erase(titles.begin(), titles.end() - 8);
        return "no New in the menu; saw " + DetailText::list(titles);
    }
    newEntry->performAction("AXPress");
    // Gives the submenu time to turn up among the entry's children, which are read once and not
    // polled.
    state.runLoopFor(0.6);
    std::optional<mac::AXElement> textDocument;
    for (const auto& child : newEntry->get<Elements>("AXChildren").value_or(Elements{})) {
        if (roleOf(child) != "AXMenu")
            continue;
        for (const auto& item : items(child))
            if (item.get<std::string>("AXTitle") == "Text Document") {
                textDocument = item;
                break;
            }
        // Only the first submenu is searched, whether or not it held the entry.
        break;
    }
    if (!textDocument) {
        // Two Escapes here against one above, as the submenu may be open on top of the context
        // menu.
        ops.press(mac::KeyCode::escape, 0);
        ops.press(mac::KeyCode::escape, 0);
        return "New had no Text Document";
    }
    textDocument->performAction("AXPress");
    // An empty result says that the entry was found and pressed, not that a document exists. The
    // caller looks in the folder for that.
    return std::nullopt;
}

void NewItemTest::finderMenuCheck(const fs::path& folder) {
    ResultLog& log = app_.selfTest.log();
    TestOperations& ops = app_.selfTest.operations();
    const SelfTestState& state = app_.core.selfTest;
    app_.newItem.registration().syncExtension();
    if (app_.newItem.registration().extensionEnabled() != true) {
        log.check(menuCheck, false, "the Finder extension isn't switched on");
        return;
    }
    mac::Workspace::openFiles({folder.string()});
    // The focused window is read only once below, so Finder gets time to open the folder's window
    // first.
    state.runLoopFor(2.0);

    auto finder = TestOperations::runningApp(TestOperations::finderID);
    if (!finder) {
        log.check(menuCheck, false, "Finder isn't running");
        return;
    }
    finder->activate();
    state.runLoopFor(0.6);

    auto window =
        mac::AXElement::application(finder->processIdentifier()).get<mac::AXElement>("AXFocusedWindow");
    auto frame = window ? axFrame(*window) : std::nullopt;
    if (!frame) {
        log.check(menuCheck, false, "no Finder window");
        return;
    }
    mac::Rect area = *frame;
    // The click area is narrowed as far as the window allows: its "Content" section, else its
    // rightmost scroll area, else the whole frame.
    if (auto content = contentSection(*window))
        area = *content;
    else if (auto scroll = rightmostScrollArea(*window))
        area = *scroll;
    // A quarter of the way in but at most 120 points, and halfway down. An area starting at x 200
    // gives x 300 when it is 400 wide, and x 320 when it is 800 wide.
    const mac::Point at{area.minX() + std::min(area.width() / 4, 120.0), area.midY()};
    // Created before the click, so that the use it brings is counted from here on and can be read
    // in the result below.
    const CountedUse use(app_.core.usage, Fix::newItem);
    if (auto failed = chooseTextDocument(at)) {
        log.check(menuCheck, false, *failed);
        return;
    }

    const fs::path made = folder / "New Text Document.txt";
    const bool fileMade = ops.waitFor(5.0, [&] {
        std::error_code ec;
        return fs::exists(made, ec);
    });
    const bool nameReady = ops.waitFor(4.0, [&] {
        auto running = TestOperations::runningApp(TestOperations::finderID);
        return running && app_.core.environment.isEditingText(running->processIdentifier());
    });
    // A document as any other: the owner reads and writes it, and nobody can run it.
    std::error_code ec;
    // symlink_status does not follow links, so a link to a document does not pass as one.
    const fs::perms mode = fs::symlink_status(made, ec).permissions();
    constexpr fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write;
    // `ec` is tested before the second call writes to it again. Mode 644 passes, 755 fails for its
    // execute bits, and 444 fails because the owner cannot write.
    const bool plain = !ec && fs::is_regular_file(fs::symlink_status(made, ec)) &&
                       (mode & readWrite) == readWrite && (mode & fs::perms::owner_exec) == fs::perms::none &&
                       (mode & fs::perms::group_exec) == fs::perms::none &&
                       (mode & fs::perms::others_exec) == fs::perms::none;
    state.runLoopFor(0.3);
    // Sent only after the wait for the name field is over, since Escape ends the editing that the
    // wait looks for.
    ops.press(mac::KeyCode::escape, 0);
    char octal[8];
    // The mask leaves nine permission bits, so at most three digits and the closing null go into
    // the buffer: owner read and write with read for the others gives "644".
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode) & 0777u);
    log.check(menuCheck, fileMade && plain && nameReady && use.counted(),
              (fileMade && nameReady ? "made it, name ready to type"
               : fileMade            ? "made it, but the name wasn't ready to type"
                                     : "no new file") +
                  std::string(", mode ") + (fileMade ? octal : "-") + ", " + use.detail());
}

}  // namespace cv
