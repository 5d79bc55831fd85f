/*
 * Lets other processes steer and inspect the running simulated Mac through notifications, and
 * keeps its permissions, output volume and login item in files of the simulated home. The
 * constructor hooks the request handlers and the change callbacks up to the shared Desktop; from
 * then on a request acts on the desktop or goes out through a hook, and a change is written back
 * to its file. The load methods go the other way, from file to live state, and the runner calls
 * them before Corvalen starts. Grants must follow loadPermissions, which overwrites the live
 * permissions with what the database holds.
 */
#include "platform/sim/runner/SimControl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Accessibility.h"
#include "platform/AtomicFile.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/runner/SelfTestRun.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac::sim {

namespace {

// Joined to a verb it gives the notification's full name, such as "com.corvalen.sim.open".
constexpr const char* kPrefix = "com.corvalen.sim.";

// An array in the fixed order x, y, width, height, so readers of the report go by position.
nlohmann::json rectJson(const Rect& r) {
    return {r.minX(), r.minY(), r.width(), r.height()};
}

// A view's frame on the screen (points, top left origin), given its window's frame there.
Rect reportScreenFrame(const View& view, const Rect& windowFrame) {
    // Window coordinates grow upwards while the screen's grow downwards, so the view's top edge is
    // its maxY measured down from the window's top. With a window at y 100 and 400 high, a view
    // whose maxY is 380 starts at 100 + 400 - 380 = 120.
    const Rect r = view.convertTo(view.bounds(), nullptr);
    return {windowFrame.minX() + r.minX(), windowFrame.minY() + windowFrame.height() - r.maxY(), r.width(),
            r.height()};
}

// The application's own windows on the screen, as a person finds their way about them: each
// one's title and frame, its labelled Accessibility elements (role, label, identifier, value,
// frame) and its scroll areas, with how far each is scrolled from the top and how far it can go.
nlohmann::json ownWindowsJson(Desktop& desktop) {
    using nlohmann::json;
    // Made an array at once, so that with no window to show the report holds [] and not null.
    json list = json::array();
    const auto& ws = desktop.windowServer();
    for (const auto& window : AppWindows::all()) {
        if (!window->isVisible() || !window->contentView())
            continue;
        // The application's idea of a visible window is not enough: the window server must know it
        // and have it on the screen. Its record also supplies the frame, in the top left origin
        // that reportScreenFrame expects.
        const SimWindow* server = ws.window(desktop.hostWindows().serverNumber(*window));
        if (!server || !ws.isOnScreen(*server))
            continue;
        json elements = json::array(), scrollAreas = json::array();
        for (View* v : allViews(window->contentView())) {
            // Views from the whole tree are visited, so a view inside a hidden parent has to be
            // left out here by its ancestors.
            if (v->isHiddenOrHasHiddenAncestor())
                continue;
            if (v->isAccessibilityElement() && !v->accessibilityLabel().empty())
                elements.push_back({{"role", v->accessibilityRole()},
                                    {"label", v->accessibilityLabel()},
                                    {"identifier", v->accessibilityIdentifier()},
                                    {"value", v->accessibilityValue()},
                                    {"frame", rectJson(reportScreenFrame(*v, server->frame))}});
            // Tested apart from the label above, so a labelled scroll view appears in both lists.
            // One without a document has nothing to measure and is passed over.
            auto* scroll = dynamic_cast<ScrollView*>(v);
            if (!scroll || !scroll->documentView())
                continue;
            // The part of the document that does not fit: 1000 points of document in a 400 point
            // area can scroll 600. A document shorter than its area would give a negative number,
            // hence the floor of 0.
            const double limit = std::max(
                0.0, scroll->documentView()->frame().height() - scroll->contentView().frame().height());
            const Rect seen = scroll->documentVisibleRect();
            // Both cases give the distance from the document's top. In a flipped view that is minY
            // itself; otherwise y grows upwards, and with 1000 points of document showing 300 to
            // 700 it is 1000 - 700 = 300.
            const double position = scroll->contentView().isFlipped()
                                        ? seen.minY()
                                        : scroll->documentView()->frame().height() - seen.maxY();
            scrollAreas.push_back({{"frame", rectJson(reportScreenFrame(*scroll, server->frame))},
                                   {"position", position},
                                   {"limit", limit}});
        }
        list.push_back({{"title", window->title()},
                        {"frame", rectJson(server->frame)},
                        {"elements", elements},
                        {"scrollAreas", scrollAreas}});
    }
    return list;
}

}  // namespace

std::string SimControl::appListFile(const SimHome& home) {
    return (home.session() / "applications").string();
}

SimControl::SimControl(Desktop& desktop, const SimHome& home, Hooks hooks)
    : desktop_(desktop), home_(home), hooks_(std::move(hooks)) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    auto on = [&](const char* verb, std::function<void(const std::string&)> handler) {
        // The handler is captured by value because it runs long after this call has returned. A
        // notification without an object reaches it as an empty string, which "report" and
        // "picture" ignore and open() drops for want of a tab.
        observers_.push_back(center.addObserver(
            std::string(kPrefix) + verb,
            [handler](const DistributedNotification& n) { handler(n.object.value_or("")); }));
    };
    on("open", [this](const std::string& request) { open(request); });
    on("privacy", [this](const std::string&) { loadPermissions(); });
    on("report", [this](const std::string& path) {
        if (!path.empty())
            writeReport(path);
    });
    on("picture", [this](const std::string& path) {
        if (!path.empty() && hooks_.writePicture)
            hooks_.writePicture(path);
    });
    // Changes made while running, for instance by a switch in System Settings, reach the database
    // through this callback without an explicit save.
    desktop_.addPermissionObserver([this] { savePermissions(); });
    desktop_.volumeChanged = [this] { saveVolume(); };

    // Corvalen is added by hand after the installed applications, since open() also treats it
    // apart from them. The list is taken once, at construction.
    std::string list;
    for (const auto& [id, app] : desktop_.workspace().installedApps())
        list += app.name + "\t" + id + "\n";
    list += std::string(SimHome::appName) + "\t" + SimHome::appIdentifier + "\n";
    writeFileAtomically(appListFile(home_), list);
}

SimControl::~SimControl() {
    // The callback captures this object, and the desktop is shared and can outlive it; a volume
    // change after this point must not call into it.
    desktop_.volumeChanged = nullptr;
    SimLoginItem::setChangeHandler(nullptr);
}

std::string SimControl::loginItemFile(const SimHome& home) {
    return (home.system() / "login-item").string();
}

void SimControl::loadLoginItem() {
    // A missing or empty file leaves the word empty, which reads as not registered, as does a word
    // other than "enabled".
    std::ifstream in(loginItemFile(home_));
    std::string word;
    in >> word;
    SimLoginItem::setStatus(word == "enabled" ? LoginItem::Status::enabled
                                              : LoginItem::Status::notRegistered);
    // The handler is installed only after the status is set, so loading does not write the file
    // back. It captures the path and not this object, and saves a status other than enabled as
    // "notRegistered".
    const std::string file = loginItemFile(home_);
    SimLoginItem::setChangeHandler([file](LoginItem::Status status) {
        if (!writeFileAtomically(file,
                                 status == LoginItem::Status::enabled ? "enabled\n" : "notRegistered\n"))
            std::fprintf(stderr, "corvalen-sim: cannot save the login item in %s\n", file.c_str());
    });
}

std::string SimControl::volumeFile(const SimHome& home) {
    return (home.system() / "output-volume").string();
}

void SimControl::loadKeyboardLayout() {
    // Without a saved choice the layout in use stays as it is.
    if (auto chosen = Preferences::domain(KeyLayout::preferencesDomain).text(KeyLayout::preferencesKey))
        KeyLayout::select(*chosen);
}

void SimControl::loadVolume() {
    std::ifstream in(volumeFile(home_));
    double volume = 0;
    // A missing file, text that is no number or a value outside 0 to 1 leaves the desktop's volume
    // alone: 1.5 is ignored, not cut to 1, while 0 is accepted as silence.
    if (in >> volume && volume >= 0 && volume <= 1)
        desktop_.volume = volume;
}

void SimControl::saveVolume() {
    char text[32];
    // Ten significant digits, so a third is saved as 0.3333333333; even with a sign and an
    // exponent the text fits the buffer.
    std::snprintf(text, sizeof text, "%.10g\n", desktop_.volume);
    if (!writeFileAtomically(volumeFile(home_), text))
        std::fprintf(stderr, "corvalen-sim: cannot save the output volume in %s\n", home_.system().c_str());
}

void SimControl::loadPermissions() {
    const PrivacyDatabase db(PrivacyDatabase::fileIn(home_.system()));
    const std::string app = desktop_.hostApp().bundleIdentifier();
    Permissions& p = desktop_.permissions();
    // No record for the application counts as not allowed for these two permissions.
    p.accessibilityTrusted = db.allowed(PrivacyDatabase::accessibility, app).value_or(false);
    p.screenRecording = db.allowed(PrivacyDatabase::screenCapture, app).value_or(false);
    auto& scripting = FinderScripting::shared();
    // Automation has three states: no record must stay "not determined" and not turn into a
    // refusal, so the optional is kept as it comes.
    const auto automation = db.allowed(PrivacyDatabase::appleEvents, app);
    scripting.consent = !automation   ? FinderScripting::Consent::notDetermined
                        : *automation ? FinderScripting::Consent::allowed
                                      : FinderScripting::Consent::denied;
    // An open System Settings window shows these permissions as switches, so the window server is
    // told that its content is out of date.
    for (const auto& a : desktop_.apps())
        if (auto* settings = dynamic_cast<SystemSettings*>(a.get()))
            desktop_.windowServer().contentChanged(settings->window());
}

void SimControl::savePermissions() {
    const PrivacyDatabase db(PrivacyDatabase::fileIn(home_.system()));
    const std::string app = desktop_.hostApp().bundleIdentifier();
    const Permissions& p = desktop_.permissions();
    bool ok = db.set(PrivacyDatabase::accessibility, app, p.accessibilityTrusted) &&
              db.set(PrivacyDatabase::screenCapture, app, p.screenRecording);
    // An undecided consent is not written, because storing it as false would come back from
    // loadPermissions as a refusal.
    const auto consent = FinderScripting::shared().consent;
    // The write stands before "&& ok" so that it is still tried when an earlier one failed.
    if (consent != FinderScripting::Consent::notDetermined)
        ok = db.set(PrivacyDatabase::appleEvents, app, consent == FinderScripting::Consent::allowed) && ok;
    if (!ok)
        std::fprintf(stderr, "corvalen-sim: cannot save the permissions in %s\n", home_.system().c_str());
}

// Only adds permissions: those not named keep their value, and an unknown name is ignored.
void SimControl::grant(const std::vector<std::string>& names) {
    Permissions& p = desktop_.permissions();
    for (const std::string& name : names) {
        if (name == "accessibility")
            p.accessibilityTrusted = true;
        else if (name == "screen-recording")
            p.screenRecording = true;
        else if (name == "automation")
            FinderScripting::shared().consent = FinderScripting::Consent::allowed;
    }
    // With no names the database is not touched, so a home without one still has none when
    // permissionsFound looks.
    if (!names.empty())
        savePermissions();
}

// Reads the raw bytes, so that they can be put back exactly. Nothing means the file could not be
// opened, which putBackPermissions answers by removing the file; an empty file gives an empty
// string and is written back empty.
std::optional<std::string> SimControl::permissionsFound() const {
    std::ifstream in(PrivacyDatabase::fileIn(home_.system()), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SimControl::putBackPermissions(const std::optional<std::string>& found) {
    const std::filesystem::path file = PrivacyDatabase::fileIn(home_.system());
    std::error_code ec;
    // remove() answers false without an error when there was no file to begin with, which is the
    // wanted result too, hence the second test.
    const bool ok =
        found ? writeFileAtomically(file.string(), *found) : std::filesystem::remove(file, ec) || !ec;
    if (!ok)
        std::fprintf(stderr, "corvalen-sim: cannot put the permissions back in %s\n", home_.system().c_str());
    // Applied even after a failure, so that the live permissions match what the database now
    // holds.
    loadPermissions();
}

void SimControl::open(const std::string& request) {
    // A request such as "-a", tab, "Finder" splits into the way of looking and the name or
    // identifier; one without a tab is dropped.
    const size_t tab = request.find('\t');
    if (tab == std::string::npos)
        return;
    const std::string how = request.substr(0, tab), what = request.substr(tab + 1);
    // Corvalen is checked before the installed applications because its reopening belongs to the
    // runner, through the hook, and not to the workspace.
    if ((how == "-b" && what == SimHome::appIdentifier) || (how == "-a" && what == SimHome::appName)) {
        if (hooks_.reopenCorvalen)
            hooks_.reopenCorvalen();
        return;
    }
    for (const auto& [id, app] : desktop_.workspace().installedApps()) {
        if ((how == "-b" && id == what) || (how == "-a" && app.name == what)) {
            // Has to be found out before the open below, after which the application would count
            // as running in any case.
            bool wasRunning = false;
            for (const auto& a : desktop_.apps())
                wasRunning = wasRunning || a->bundleIdentifier() == id;
            SimApp* running = desktop_.workspace().open(app, {});
            // Reopening Finder with no window open shows the home folder, as on a Mac.
            if (auto* finder = dynamic_cast<Finder*>(running); finder && wasRunning) {
                // Finder's desktop is a window of its own and does not count as an open one; nor
                // does a window that is off the screen.
                bool shown = false;
                for (uint32_t n : finder->windows())
                    if (const SimWindow* w = desktop_.windowServer().window(n); w && !w->spec.desktopElement)
                        shown = shown || desktop_.windowServer().isOnScreen(*w);
                if (!shown)
                    finder->openFolder(home_.root());
            }
            return;
        }
    }
}

void SimControl::writeReport(const std::string& path) {
    using nlohmann::json;
    json report;
    // There may be no front application: its name is then empty, and the report has no
    // "focusedText" or "selection" key.
    const SimApp* front = desktop_.app(desktop_.frontmostPid());
    report["frontmost"] = front ? front->name() : "";
    json windows = json::array();
    auto& ws = desktop_.windowServer();
    for (const SimWindow* w : ws.ordered())
        if (ws.isOnScreen(*w))
            windows.push_back({{"owner", w->ownerName},
                               {"title", w->spec.title},
                               {"layer", w->spec.layer},
                               {"frame", rectJson(w->frame)}});
    report["windows"] = windows;
    // The focused text, read the way any Accessibility client reads it.
    if (front) {
        const AXElement app = AXElement::application(front->pid());
        if (auto focused = app.get<AXElement>("AXFocusedUIElement")) {
            if (auto text = focused->get<std::string>("AXValue"))
                report["focusedText"] = *text;
            if (auto range = focused->get<TextRange>("AXSelectedTextRange"))
                report["selection"] = {range->location, range->length};
        }
    }
    // A row's switch frame is relative to its window, so the window's origin is added: a window at
    // x 200 with a switch at 340 reports 540. This gives a frame on the screen that can be
    // clicked.
    json switches = json::array();
    for (const auto& a : desktop_.apps())
        if (auto* settings = dynamic_cast<SystemSettings*>(a.get()))
            if (const SimWindow* w = ws.window(settings->window()))
                for (const auto& row : settings->rows())
                    switches.push_back(
                        {{"name", row.name},
                         {"allowed", row.allowed},
                         {"frame", rectJson({w->frame.minX() + row.switchFrame.minX(),
                                             w->frame.minY() + row.switchFrame.minY(),
                                             row.switchFrame.width(), row.switchFrame.height()})}});
    report["privacySwitches"] = switches;
    // Finder's context menu while it shows: its rows top down ("" for a separator), each with its
    // submenu's.
    json contextMenu = json::array();
    for (const auto& a : desktop_.apps())
        if (auto* finder = dynamic_cast<Finder*>(a.get()))
            if (const auto* items = finder->contextMenu())
                for (const FinderMenuItem& item : *items) {
                    // One level deep: a submenu's own submenus are not reported.
                    json submenu = json::array();
                    for (const FinderMenuItem& inner : item.submenu)
                        submenu.push_back({{"title", inner.title}, {"enabled", inner.enabled}});
                    contextMenu.push_back({{"title", item.separator ? "" : item.title},
                                           {"enabled", item.enabled},
                                           {"submenu", submenu}});
                }
    report["contextMenu"] = contextMenu;
    // The general pasteboard: each item's types in order, and the first item's plain text.
    json pasteboard = json::array();
    for (const auto& item : Pasteboard::general().items())
        pasteboard.push_back(item.types());
    report["pasteboard"] = pasteboard;
    report["pasteboardText"] = Pasteboard::general().string().value_or("");
    report["accessibilityTrusted"] = desktop_.permissions().accessibilityTrusted;
    report["eventTaps"] = desktop_.hid().tapCount();
    report["loginItem"] = LoginItem::status() == LoginItem::Status::enabled;
    // A missing preference counts as natural scrolling being on.
    report["naturalScrolling"] =
        Preferences::global().boolean("com.apple.swipescrolldirection").value_or(true);
    report["ownWindows"] = ownWindowsJson(desktop_);
    // What a self-test run must hand back, to compare with what a run found.
    report["userState"] = json::parse(SelfTestRun::stateJson(SelfTestRun::userState(desktop_)));
    // The key is left out without the hook; with the hook but no window, the runner's function
    // gives an empty array.
    if (hooks_.viewerGeometry)
        report["viewer"] = hooks_.viewerGeometry();
    // Written last and in one atomic step, so that a process waiting for the file does not read
    // half a report.
    writeFileAtomically(path, report.dump(2));
}

}  // namespace mac::sim
