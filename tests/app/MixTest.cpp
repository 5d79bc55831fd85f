// A seeded mix of real actions at a person's pace on one simulated Mac: snaps, Alt-Tab, title-bar
// and modifier drags, the green button, pins, Dock hovers and middle clicks, the address bar, the
// task manager's row menu left open while samples arrive and the world moves, pause, switch and
// exclusion changes, quits and relaunches, typing, newsletter replies held and reordered, and
// self-test runs while they land. After every step, invariants that hold for every feature:
// no panel or outline without its cause, no key or click reaching a window it was not meant for,
// no window, process or setting changed but the ones the step chose, and the self-test leaving
// the user's and the site's changes alone.
//
// Every `./test` runs a few seeds. A longer run: CORVALEN_MIX_RUNS=200 build/test_app
// --gtest_filter='Mix.*' (seeds 1 to 200); CORVALEN_MIX_SEED=N replays one seed. A failure names
// its seed and the steps that led to it.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/core/app/Coordinates.h"
#include "main/core/app/ProductSite.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/EventFlags.h"
#include "main/onboarding/NewsEmails.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/apps/TextView.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

// Control with Option, the modifiers that the snap keys, the keep on top key and the modifier drag
// share.
constexpr uint64_t CO = Flag::control | Flag::option;
constexpr const char* notesID = "com.example.notes";

// The newsletter's endpoints on the site's stand-in; the requests asked to wait get no answer
// until they are released, so replies come back late and in any order.
class HeldNewsletter {
  public:
    // Both endpoints get the same handler, so a hold applies to the next request at either one.
    // The handler captures the shared state, not this object, and so can still use it after the
    // HeldNewsletter is gone, as in TearDown, where newsletter is reset before site.
    explicit HeldNewsletter(mac::sim::SiteStandIn& site) {
        auto state = state_;
        const auto answer = [state](const mac::sim::SiteStandIn::Request&) {
            std::shared_future<void> wait;
            {
                // The lock covers only the count and the queue and ends before the wait. release()
                // takes the same mutex to reach the promises, so a handler that waited with the
                // lock held would block the very call that frees it.
                std::lock_guard lock(state->mutex);
                if (state->holdNext > 0) {
                    --state->holdNext;
                    state->held.emplace_back();
                    wait = state->held.back().get_future().share();
                }
            }
            // The future is valid only for a held request. The wait blocks the handler's thread,
            // so release() must come from another one.
            if (wait.valid())
                wait.wait();
            return std::pair<int, std::string>{200, R"({"ok":true})"};
        };
        site.answer("/api/subscribe", answer);
        site.answer("/api/unsubscribe", answer);
    }
    // Holds add up: two calls before any request arrives hold the next two requests.
    void holdNext() {
        std::lock_guard lock(state_->mutex);
        ++state_->holdNext;
    }
    // Answers the held requests in a shuffled order.
    void release(std::mt19937& random) {
        // The promises are moved out under the lock and fulfilled after it. Setting holdNext to 0
        // also drops holds that no request has used yet, so a request that reaches the handler
        // after this is answered at once instead of waiting for a release that may not come. With
        // nothing held, the call does only that.
        std::vector<std::promise<void>> held;
        {
            std::lock_guard lock(state_->mutex);
            held = std::move(state_->held);
            state_->held.clear();
            state_->holdNext = 0;
        }
        std::shuffle(held.begin(), held.end(), random);
        for (auto& promise : held)
            promise.set_value();
    }
    // True also while a hold is asked for but its request has not arrived. violations() leaves the
    // newsletter unchecked during that time, since the newest choice may not have its reply.
    bool holding() const {
        std::lock_guard lock(state_->mutex);
        return !state_->held.empty() || state_->holdNext > 0;
    }

  private:
    // Shared between the test and the handlers' threads; the mutex guards both the count and the
    // queue.
    struct State {
        std::mutex mutex;
        int holdNext = 0;
        std::vector<std::promise<void>> held;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What a step may change: the windows it acts on (and any window a Snap Assist choice moves),
// the applications it may end, the documents it types into.
struct Allowed {
    // Permission, not expectation: a listed window may stay where it is, but an unlisted one that
    // moves breaks an invariant. An empty Allowed therefore means that no window moves, no process
    // ends and no document's text changes. The actions fill it by position, as in {{w}} for a
    // window and {{}, {target}} for a process, so the order of the fields matters.
    std::set<uint32_t> windows;
    std::set<int32_t> processes;
    std::set<uint32_t> documents;
};

// Each action method performs one step and returns what that step may change. Alongside, the
// fixture keeps its own record of the settings chosen (switches, excluded, paused, wantNews),
// which the actions update whenever they change the real ones. violations() compares the
// application with that record, so an action that changed a setting without recording it would be
// reported as a broken invariant.
class Mix : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        // The site and its newsletter handlers are in place before launch(), so a request the
        // application makes from its start on finds them.
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        ASSERT_TRUE(site->running());
        newsletter.emplace(*site);
        mac::Preferences::domain(mac::Preferences::windowManagerDomain).set("EnableTilingByEdgeDrag", false);
        launch();
        for (Fix fix : {Fix::dragSnap, Fix::snapping, Fix::snapAssist, Fix::greenFills, Fix::grabMove,
                        Fix::keepOnTop, Fix::dockPreviews, Fix::dockNewWindow, Fix::finderKeys, Fix::altTab,
                        Fix::clipboardHistory, Fix::taskManager})
            setOn(fix, true);
        setOn(Fix::closeQuits, false);
        finder = &scene->launch<mac::sim::Finder>();
        finderWindow = finder->openFolder(home->home().root());
        scene->desktop().workspace().install(
            {notesID, "Notes", "/Applications/Notes.app", 0xC08030, nullptr});
        launchNotes();
        openTextEdit();
        dock = &mac::sim::Dock::start(scene->desktop());
        dock->restart();
        scene->moveMouse({700, 300});
        scene->wait(0.5);
        // Reads back every fix, not just the ones set above, so that a later change to any switch
        // shows up in violations(). The reset of the other records below is needed because the
        // test calls SetUp again on the same fixture object for each further seed.
        for (Fix fix : Fix::allCases)
            switches[fix] = delegate->core.switches.isSwitchedOn(fix);
        excluded.clear();
        paused = false;
        wantNews.reset();
    }
    // Held replies are released first, because a handler still waiting on its promise would never
    // return. The newsletter is empty when SetUp stopped before making it. The main loop then gets
    // up to 30 seconds to take in the replies while the application still exists, and the site
    // goes last, after everything that talks to it.
    void TearDown() override {
        if (newsletter) {
            std::mt19937 random(1);
            newsletter->release(random);
            mac::mainLoop().runUntil([] { return !mac::mainLoop().pendingRealWork(); }, 30);
        }
        if (auto* menu = mac::Menu::openMenu())
            menu->cancelTracking();
        AppScene::TearDown();
        newsletter.reset();
        site.reset();
    }

    // Also used to start Notes again after it quit, so it points notes at the new instance. The
    // two windows overlap by 20 points in height, Shopping reaching down to 440 and Ideas starting
    // at 420, which gives reachable() a covered title bar to deal with.
    void launchNotes() {
        notes = &scene->launch(notesID, "Notes");
        scene->openWindow(*notes, "Shopping", {860, 120, 420, 320});
        scene->openWindow(*notes, "Ideas", {900, 420, 420, 300});
        scene->settle();
    }
    void openTextEdit() {
        ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
        scene->settle();
        mac::sim::TextEdit* editor = textEdit();
        ASSERT_NE(editor, nullptr);
        // Makes two documents only when TextEdit came up with none, so a relaunch that brings
        // documents back does not pile up more.
        if (documents().empty()) {
            editor->newDocument();
            editor->newDocument();
        }
        scene->settle();
    }
    mac::sim::TextEdit* textEdit() {
        for (const auto& app : scene->desktop().apps())
            if (auto* editor = dynamic_cast<mac::sim::TextEdit*>(app.get()))
                return editor;
        return nullptr;
    }
    // After a quit, notes may point at an application that no longer exists. It is therefore
    // compared by address with the running ones and not dereferenced here; callers use notes only
    // after this returns non-null.
    mac::sim::GenericApp* runningNotes() {
        for (const auto& app : scene->desktop().apps())
            if (app.get() == notes)
                return notes;
        return nullptr;
    }
    // TextEdit's document windows.
    std::vector<uint32_t> documents() {
        // Keeps the order of ordered(). typeWord() relies on that when it takes the first entry as
        // the document that gets the keys.
        std::vector<uint32_t> out;
        if (mac::sim::TextEdit* editor = textEdit())
            for (const mac::sim::SimWindow* w : scene->windows().ordered())
                if (w->ownerPid == editor->pid() && editor->view(w->number))
                    out.push_back(w->number);
        return out;
    }
    // Gives an empty string when TextEdit or the document is gone, so a caller comparing texts
    // must first check that the window still exists.
    std::string text(uint32_t document) {
        mac::sim::TextEdit* editor = textEdit();
        mac::sim::TextView* view = editor ? editor->view(document) : nullptr;
        return view ? std::string(view->text().begin(), view->text().end()) : std::string();
    }
    // The ordinary windows of other applications that a person could act on now.
    std::vector<uint32_t> actable() {
        // Leaves out the windows of this process, since the application under test runs inside it.
        // The height must exceed 60, so a strip 60 points high is not offered as a window to act
        // on.
        std::vector<uint32_t> out;
        const int32_t own = mac::RunningApplication::current().processIdentifier();
        for (const mac::sim::SimWindow* w : scene->windows().ordered())
            if (w->spec.layer == mac::WindowLayer::normal && w->ownerPid != own && !w->minimised &&
                !w->fullScreen && scene->windows().isOnScreen(*w) && w->frame.height() > 60)
                out.push_back(w->number);
        return out;
    }
    // Unlike actable(), this includes minimised windows, full-screen ones and the application's
    // own, so that a move of any of them is noticed.
    std::map<uint32_t, mac::Rect> frames() {
        std::map<uint32_t, mac::Rect> out;
        for (const mac::sim::SimWindow* w : scene->windows().ordered())
            if (w->spec.layer == mac::WindowLayer::normal)
                out[w->number] = w->frame;
        return out;
    }
    std::set<int32_t> processes() {
        std::set<int32_t> out;
        for (const auto& app : scene->desktop().apps())
            out.insert(app->pid());
        return out;
    }
    const mac::sim::SimWindow* window(uint32_t number) { return scene->windows().window(number); }
    std::optional<std::string> ownerBundle(uint32_t number) {
        const mac::sim::SimWindow* w = window(number);
        auto app = w ? mac::RunningApplication::withPid(w->ownerPid) : std::nullopt;
        return app ? app->bundleIdentifier() : std::nullopt;
    }
    // Whether a window fix acts on this window now, as the person can tell from the settings.
    bool actsOn(Fix fix, uint32_t number) {
        // Worked out afresh from the switch, the pause and the exclusions, because earlier steps
        // may have changed any of them. greenButton() clicks only on windows for which this holds.
        return delegate->core.switches.isSwitchedOn(fix) && !Pause::isPaused() &&
               !delegate->core.excludedApps.contains(ownerBundle(number));
    }
    // A person's pause between two actions.
    void pace() { scene->wait(std::uniform_real_distribution<double>(0.05, 0.7)(random)); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        // The list must not be empty: size() - 1 would wrap round to the largest size_t and the
        // index would run past the end. Callers with a computed list return early when it is
        // empty.
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    void note(const std::string& what) { trace.push_back(what); }

    // --- The actions.
    Allowed snapKey() {
        const uint16_t key =
            pick(std::vector<uint16_t>{mac::KeyCode::left, mac::KeyCode::right, mac::KeyCode::up});
        const int32_t front = scene->desktop().frontmostPid();
        note("snap key " + std::to_string(key));
        Allowed allowed;
        // Collected before the key is pressed, while the front application is still the one the
        // key will find. Any of its windows may move, as the step does not work out which one the
        // key acts on.
        for (uint32_t w : actable())
            if (window(w)->ownerPid == front)
                allowed.windows.insert(w);
        scene->press(key, CO);
        return allowed;
    }
    Allowed altTab() {
        note("Alt-Tab");
        Allowed allowed;
        // Where the switcher does not act, Option-Tab is the front application's key.
        if (!delegate->core.switches.isOn(Fix::altTab))
            allowed.documents = keyDocuments();
        scene->press(mac::KeyCode::tab, Flag::option);
        return allowed;
    }
    // TextEdit's documents while TextEdit has the keys.
    std::set<uint32_t> keyDocuments() {
        // Goes by key focus and not by the frontmost application, since the two can differ. All
        // documents are listed because the caller does not know which one has the focus.
        mac::sim::TextEdit* editor = textEdit();
        if (!editor || scene->desktop().keyFocusPid() != editor->pid())
            return {};
        const auto docs = documents();
        return {docs.begin(), docs.end()};
    }
    // The windows whose point at `offset` from their top left is not covered by another window:
    // a person acts on what is under the pointer.
    std::vector<uint32_t> reachable(mac::Point offset) {
        // The offset picks the part of the window to hit: {200, 10} for the title bar, {54, 14}
        // for the green button, {14, 14} for the close button. For example, at their first frames
        // Ideas' title bar is tried at (1100, 430), which also lies inside Shopping, so Ideas is
        // listed there only when it is in front of Shopping.
        std::vector<uint32_t> out;
        for (uint32_t w : actable()) {
            const mac::Rect f = window(w)->frame;
            if (scene->windows().windowAt({f.minX() + offset.x, f.minY() + offset.y}) == w)
                out.push_back(w);
        }
        return out;
    }
    Allowed titleBarDrag() {
        const auto windows = reachable({200, 10});
        if (windows.empty())
            return {};
        const uint32_t w = pick(windows);
        const mac::Rect f = window(w)->frame;
        const mac::Point to = pick(std::vector<mac::Point>{{1, 400}, {1439, 300}, {700, 30}, {600, 500}});
        note("title-bar drag of window " + std::to_string(w) + " to " + std::to_string(int(to.x)) + "," +
             std::to_string(int(to.y)));
        scene->drag({f.minX() + 200, f.minY() + 10}, to, 6);
        // Only the dragged window may move. If the drop brings up Snap Assist, nothing is chosen
        // from it in this step, so its other windows have to stay put; keys() allows for a choice
        // later.
        return {{w}};
    }
    Allowed modifierDrag() {
        const auto windows = reachable({100, 100});
        if (windows.empty())
            return {};
        // The drag starts 100 points inside the window, away from the title bar, and moves it by
        // at most 40 and 30 points. With the fix off, paused or excluded the window may simply
        // stay, which is allowed too.
        const uint32_t w = pick(windows);
        const mac::Point from{window(w)->frame.minX() + 100, window(w)->frame.minY() + 100};
        note("Control-Option-drag of window " + std::to_string(w));
        scene->drag(from, {from.x + 40, from.y + 30}, 4, CO);
        return {{w}};
    }
    Allowed greenButton() {
        std::vector<uint32_t> windows;
        for (uint32_t w : reachable({54, 14}))
            if (actsOn(Fix::greenFills, w))
                windows.push_back(w);
        if (windows.empty())
            return {};
        const uint32_t w = pick(windows);
        note("green button of window " + std::to_string(w));
        scene->click({window(w)->frame.minX() + 54, window(w)->frame.minY() + 14});
        return {{w}};
    }
    Allowed pin() {
        note("keep on top");
        scene->press(mac::KeyCode::t, CO);
        // Pinning must leave every frame as it is and send no character to a document, hence
        // nothing is allowed.
        return {};
    }
    // Rests on a Dock icon; before the panel's moment something may change (a middle click brings
    // the app forward, the switch, a pause or the app's exclusion), then the pointer may leave.
    Allowed dockHover() {
        const std::string bundle = pick(std::vector<std::string>{"com.apple.TextEdit", "com.apple.finder"});
        for (const auto& item : dock->items()) {
            if (item.bundleIdentifier != bundle || item.kind != mac::sim::Dock::Item::application)
                continue;
            const mac::Point icon{item.frame.midX(), item.frame.midY()};
            note("rest on " + bundle + "'s Dock icon");
            scene->moveMouse(icon);
            scene->wait(std::uniform_real_distribution<double>(0.05, 0.4)(random));
            // One of five equal outcomes; 0 does nothing, so the panel gets its chance
            // undisturbed. The results of togglePause() and toggleExclusion() can be dropped
            // because both are empty. A window opened by the middle click needs no permission
            // either: violations() compares only windows that existed before the step.
            switch (std::uniform_int_distribution<int>(0, 4)(random)) {
                case 1:
                    note("middle click on it");
                    scene->click(icon, 0, mac::MouseButton::center);
                    break;
                case 2:
                    toggle(Fix::dockPreviews);
                    break;
                case 3:
                    togglePause();
                    break;
                case 4:
                    toggleExclusion(bundle);
                    break;
                default:
                    break;
            }
            scene->wait(std::uniform_real_distribution<double>(0, 0.6)(random));
        }
        // In the other three cases of ten the pointer stays on the icon, and a panel that is
        // showing then has its cause. The Escape must not reach a document as text, since nothing
        // is allowed.
        if (chance(0.7)) {
            note("pointer away and a key");
            scene->moveMouse({700, 300});
            scene->press(mac::KeyCode::escape);
        }
        return {};
    }
    Allowed addressBar() {
        if (scene->windows().window(finderWindow) == nullptr)
            return {};
        // Finder has to be in front before the key, or Control-L would go to another application.
        // Without the Escape the bar may stay open into later steps, where violations() checks
        // that it still sits on a Finder window.
        scene->desktop().activate(finder->pid());
        scene->settle();
        note("Control-L in Finder");
        scene->press(mac::KeyCode::l, Flag::control);
        if (chance(0.5)) {
            note("Escape");
            scene->press(mac::KeyCode::escape);
        }
        return {};
    }
    Allowed typeWord() {
        const auto docs = documents();
        const int32_t front = scene->desktop().frontmostPid();
        mac::sim::TextEdit* editor = textEdit();
        note("type a word");
        Allowed allowed;
        // Only the first document may change, and only if TextEdit is in front. With any other
        // application in front, a document that receives the word breaks an invariant.
        if (editor && front == editor->pid() && !docs.empty())
            allowed.documents.insert(docs.front());
        scene->type("mix");
        return allowed;
    }
    Allowed closeClick() {
        const auto docs = documents();
        if (docs.empty())
            return {};
        std::vector<uint32_t> open;
        // A document counts only if its close button is uncovered, so the click cannot land on a
        // window lying over it.
        for (uint32_t d : reachable({14, 14}))
            if (std::find(docs.begin(), docs.end(), d) != docs.end())
                open.push_back(d);
        if (open.empty())
            return {};
        const uint32_t w = pick(open);
        note("close button of document " + std::to_string(w));
        scene->click({window(w)->frame.minX() + 14, window(w)->frame.minY() + 14});
        return {{w}, {window(w) ? window(w)->ownerPid : 0}};
    }
    Allowed quitAndRelaunch() {
        Allowed allowed;
        // The name and process number are taken before terminate(), because the application object
        // may be gone once the scene has settled.
        auto quit = [&](const mac::sim::SimApp& app) {
            note(app.name() + " quits");
            allowed.processes.insert(app.pid());
            mac::RunningApplication::withPid(app.pid())->terminate();
            scene->settle();
        };
        // Half the time TextEdit is chosen, otherwise Notes; whichever it is quits if it runs and
        // opens if it does not. Over a run both applications therefore come and go, and the other
        // actions have to cope with either being absent.
        if (chance(0.5)) {
            if (mac::sim::TextEdit* editor = textEdit()) {
                quit(*editor);
            } else {
                note("TextEdit opens");
                openTextEdit();
            }
        } else if (runningNotes()) {
            quit(*notes);
        } else {
            note("Notes opens");
            launchNotes();
        }
        return allowed;
    }
    Allowed toggleSwitch() {
        toggle(pick(std::vector<Fix>{Fix::dragSnap, Fix::snapAssist, Fix::greenFills, Fix::dockPreviews,
                                     Fix::snapping, Fix::grabMove}));
        return {};
    }
    void toggle(Fix fix) {
        // The record is flipped first and the application is then set to match it. dockHover()
        // uses this too, to change the switch while a panel is due.
        switches[fix] = !switches[fix];
        note(std::string(fix.rawValue()) + (switches[fix] ? " on" : " off"));
        setOn(fix, switches[fix]);
    }
    Allowed togglePause() {
        paused = !paused;
        note(paused ? "pause" : "resume");
        // The record says paused until this method resumes, so a pause that ends by itself in a
        // later step is reported. The length has to outlast the rest of the run.
        if (paused)
            Pause::pause(3600);
        else
            Pause::resume();
        return {};
    }
    Allowed toggleExclusion() {
        return toggleExclusion(pick(std::vector<std::string>{"com.apple.TextEdit", notesID}));
    }
    Allowed toggleExclusion(const std::string& bundle) {
        // erase() returns 1 when the application was excluded and 0 when it was not, so this one
        // call both tests the record and updates it for the first case.
        if (excluded.erase(bundle)) {
            note("include " + bundle);
            delegate->core.excludedApps.remove(bundle);
        } else {
            note("exclude " + bundle);
            excluded.insert(bundle);
            delegate->core.excludedApps.add(bundle);
        }
        return {};
    }
    Allowed frontApp() {
        std::vector<int32_t> pids = {finder->pid()};
        if (runningNotes())
            pids.push_back(notes->pid());
        if (mac::sim::TextEdit* editor = textEdit())
            pids.push_back(editor->pid());
        const int32_t pid = pick(pids);
        note("click into " + std::to_string(pid) + "'s front window");
        // Looks for one window of the application that is visible and not minimised, since only
        // such a window could be clicked. The click itself is stood for by activating the
        // application; with no such window the step does nothing.
        for (const mac::sim::SimWindow* w : scene->windows().ordered())
            if (w->ownerPid == pid && w->spec.layer == mac::WindowLayer::normal && !w->minimised &&
                scene->windows().isOnScreen(*w)) {
                scene->desktop().activate(pid);
                break;
            }
        return {};
    }
    Allowed keys() {
        const uint16_t key = pick(std::vector<uint16_t>{mac::KeyCode::returnKey, mac::KeyCode::escape,
                                                        mac::KeyCode::down, mac::KeyCode::tab});
        note("key " + std::to_string(key));
        Allowed allowed;
        // A Return or Enter may choose a window offered by Snap Assist.
        if (placement().snapAssist.isShowing())
            for (uint32_t w : actable())
                allowed.windows.insert(w);
        if (key == mac::KeyCode::returnKey || key == mac::KeyCode::tab)
            allowed.documents = keyDocuments();
        scene->press(key);
        return allowed;
    }
    // The task manager's row menu opened on an application, then the world moves while it is
    // open (a sample arrives, an application starts or quits), then a choice.
    Allowed rowMenu() {
        TaskManager& tm = delegate->taskManager;
        tm.show();
        scene->settle();
        // Waits for the sample under way, so that the rows and groups read below are not replaced
        // while they are being searched.
        mac::mainLoop().runUntil([&] { return !tm.processSampleOut(); }, 30);
        scene->settle();
        int row = -1;
        int32_t target = 0;
        for (int i = 0; i < static_cast<int>(tm.rows().size()); ++i) {
            const auto& r = tm.rows()[i];
            if (r.isHeader())
                continue;
            const ProcessGroup& g = tm.groups()[r.group];
            // A later match replaces an earlier one, so the last row that passes the draw wins.
            // With two matching rows the second is taken with 0.6, the first with 0.4 times 0.6,
            // or 0.24, and neither with 0.16.
            if (g.app && (g.name == "Notes" || g.name == "TextEdit") && chance(0.6)) {
                row = i;
                target = g.app->processIdentifier();
            }
        }
        if (row < 0 || !tm.processesPage()) {
            tm.window()->close();
            return {};
        }
        tm.window()->layoutIfNeeded();
        mac::TableView& table = *tm.processesPage()->table;
        const mac::Rect r = table.rectOfRow(row);
        const mac::Point local = table.convertTo({r.minX() + 60, r.midY()}, nullptr);
        const uint32_t number = scene->desktop().hostWindows().serverNumber(*tm.window());
        const mac::Rect f = window(number)->frame;
        note("right click on the task manager's row of " + std::to_string(target));
        // The table's point is measured from the window's bottom left, the mouse from the top of
        // the screen, so the height is turned over. With the window's top at 100, a height of 500
        // and a local y of 420, the click goes to 100 + 500 - 420 = 180.
        scene->click({f.minX() + local.x, f.minY() + f.height() - local.y}, 0, mac::MouseButton::right);
        Allowed allowed{{}, {target}};
        mac::Menu* menu = mac::Menu::openMenu();
        if (!menu) {
            tm.window()->close();
            return allowed;
        }
        // May end the very application whose menu is open, which is the case the alert below is
        // for. Merging the processes alone loses nothing, as quitAndRelaunch() fills in no other
        // field.
        const Allowed meanwhile = chance(0.5) ? quitAndRelaunch() : Allowed{};
        allowed.processes.insert(meanwhile.processes.begin(), meanwhile.processes.end());
        tm.refreshProcesses();
        mac::mainLoop().runUntil([&] { return !tm.processSampleOut(); }, 30);
        scene->settle();
        const std::string choice = pick(std::vector<std::string>{"End Task", "Switch to", ""});
        note("choose \"" + choice + "\"");
        // The new sample may have closed the menu, so the old pointer is used only if that same
        // menu is still open. An empty choice, or a title the menu lacks, dismisses it.
        if (mac::Menu::openMenu() == menu) {
            if (mac::MenuItem* item = choice.empty() ? nullptr : menu->itemWithTitle(choice)) {
                // The alert that says the process has gone, when it comes, is answered.
                mac::sim::ModalScript::pressButton("OK");
                menu->choose(*item);
                // Clears the scripted press if no alert came, so that it cannot answer an alert in
                // a later step.
                mac::sim::ModalScript::reset();
            } else {
                menu->cancelTracking();
            }
        }
        scene->settle();
        tm.window()->close();
        return allowed;
    }
    // One to three sign-ups and sign-offs in a row, some of whose replies the site holds; the held
    // ones are answered afterwards in any order. The newest choice must stand.
    Allowed newsChoices() {
        const int count = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < count; ++i) {
            const bool on = chance(0.5), held = chance(0.5);
            note(std::string(on ? "sign up" : "sign off") + (held ? " (reply held)" : ""));
            chooseNews(on, held);
        }
        answerNews();
        return {};
    }
    void chooseNews(bool on, bool held) {
        // The hold must be in place before the request goes out, or the reply could come back at
        // once. wantNews is overwritten by each choice: after a held sign-up and then a sign-off
        // it is false, and must still match when the sign-up's late reply arrives.
        if (held)
            newsletter->holdNext();
        wantNews = on;
        if (on)
            NewsEmails::subscribe("me@example.com");
        else
            NewsEmails::unsubscribe();
    }
    // Lets the replies not held come back, then answers the held ones in any order.
    void answerNews() {
        // These short turns of the main loop also give held requests time to reach the site and
        // queue up. One that has not arrived by then loses its hold in release() and is answered
        // directly.
        for (int i = 0; i < 10; ++i)
            mac::mainLoop().runFor(0.01);
        newsletter->release(random);
        mac::mainLoop().runUntil([] { return !mac::mainLoop().pendingRealWork(); }, 30);
    }
    // A self-test run of no part while a reply the site held lands during it: the run puts back
    // only what it changed itself.
    Allowed selfTestRun() {
        std::optional<mac::WorkItem> release;
        if (chance(0.5)) {
            const bool on = chance(0.5);
            note(std::string("self-test run while a ") + (on ? "sign-up" : "sign-off") + " reply lands");
            chooseNews(on, true);
            // Drawn now and not in the callback, so that the shared generator is used in the same
            // order whatever moment the callback runs at. The callback shuffles with a generator
            // of its own.
            auto seed = random();
            release = mac::mainLoop().asyncAfter(0.5, [this, seed] {
                std::mt19937 order(seed);
                newsletter->release(order);
            });
        } else {
            note("self-test run");
        }
        delegate->selfTest.runSelfTest(std::set<std::string>{"nopart"});
        // Also covers a self-test that finished before the delayed release came: whatever is still
        // held is answered here. If the callback has already run, the second release finds nothing
        // to answer.
        answerNews();
        return {};
    }

    // --- The invariants after a step.
    struct Before {
        std::map<uint32_t, mac::Rect> frames;
        std::set<int32_t> processes;
        std::map<uint32_t, std::string> texts;
        size_t notesKeys = 0;
        bool notesHadKeys = false;
    };
    // Taken just before the action. The texts are full copies, so a change that keeps the length
    // is noticed; for Notes, the number of keys received is enough.
    Before snapshot() {
        Before b;
        b.frames = frames();
        b.processes = processes();
        for (uint32_t d : documents())
            b.texts[d] = text(d);
        if (runningNotes())
            b.notesKeys = notes->keys.size();
        b.notesHadKeys = runningNotes() && scene->desktop().keyFocusPid() == notes->pid();
        return b;
    }
    WindowPlacement& placement() { return delegate->placement; }

    // Collects every broken rule and does not stop at the first, so one report shows all that went
    // wrong in the step. It relies on run() having let the scene settle and the hide delay pass.
    std::vector<std::string> violations(const Before& before, const Allowed& allowed) {
        std::vector<std::string> out;
        auto fail = [&](const std::string& what) { out.push_back(what); };
        // No panel or outline without its cause.
        if (placement().dragSnap.outlineShowing())
            fail("the drag outline shows with no button held");
        if (delegate->switcher.panelShowing())
            fail("the switcher shows with Option up");
        if (placement().snapAssist.isShowing()) {
            if (!delegate->core.switches.isSwitchedOn(Fix::snapAssist) || Pause::isPaused())
                fail("Snap Assist shows while switched off or paused");
            for (const std::string& title : placement().snapAssist.offeredTitles())
                for (const mac::sim::SimWindow* w : scene->windows().ordered())
                    if (w->spec.title == title && w->minimised)
                        fail("Snap Assist offers the minimised window " + title);
        }
        if (delegate->dockPreviews.isShowing()) {
            const mac::Point p = scene->hid().pointer();
            const mac::Rect panel = Coordinates::flip(delegate->dockPreviews.panel()->frame());
            const auto dockFrame = delegate->dockPreviews.findDockQuickly();
            // The panel's frame is flipped to the pointer's coordinates first. The pointer may be
            // up to 40 points outside the panel or 6 outside the Dock: a panel 300 wide at x 500
            // accepts x from 460 up to 840. The margins leave room for the way between icon and
            // panel.
            const bool near =
                mac::Rect{panel.minX() - 40, panel.minY() - 40, panel.width() + 80, panel.height() + 80}
                    .contains(p) ||
                (dockFrame && mac::Rect{dockFrame->minX() - 6, dockFrame->minY() - 6, dockFrame->width() + 12,
                                        dockFrame->height() + 12}
                                  .contains(p));
            if (!near)
                fail("the Dock panel shows with the pointer far away");
        }
        if (delegate->addressBar.isShowing()) {
            const mac::Rect bar = Coordinates::flip(delegate->addressBar.panel()->frame());
            bool across = false;
            // Only the bar's top left corner is tested: it must lie no further left than a Finder
            // window's left edge and within the top 80 points of that window. For a window whose
            // top is at 100, the bar's top may be from 100 to 180.
            for (const mac::sim::SimWindow* w : scene->windows().ordered())
                across = across || (w->ownerPid == finder->pid() && bar.minX() >= w->frame.minX() &&
                                    bar.minY() >= w->frame.minY() && bar.minY() <= w->frame.minY() + 80);
            if (!across)
                fail("the address bar shows away from Finder's windows");
        }
        if (delegate->core.clipboardHistory.isOpen() &&
            !delegate->core.switches.isSwitchedOn(Fix::clipboardHistory))
            fail("clipboard history is open while switched off");
        // No window, process or document changed but those the step chose.
        const auto now = frames();
        // Windows that closed during the step are passed over, and new ones are not in the earlier
        // list, so only a changed frame of a lasting window counts.
        for (const auto& [number, frame] : before.frames)
            if (auto it = now.find(number);
                it != now.end() && !(it->second == frame) && !allowed.windows.count(number))
                fail("window " + std::to_string(number) + " moved");
        const auto running = processes();
        for (int32_t pid : before.processes)
            if (!running.count(pid) && !allowed.processes.count(pid))
                fail("process " + std::to_string(pid) + " ended");
        // The window must still exist, because text() gives an empty string for a closed document
        // and that would look like a change.
        for (const auto& [document, was] : before.texts)
            if (window(document) && text(document) != was && !allowed.documents.count(document))
                fail("document " + std::to_string(document) + " got keys");
        // Having the focus before or after the step excuses new keys, since the step itself may
        // have moved the focus to or from Notes. If Notes was relaunched in between, its count
        // starts afresh.
        if (runningNotes() && notes->keys.size() > before.notesKeys && !before.notesHadKeys &&
            scene->desktop().keyFocusPid() != notes->pid())
            fail("Notes got keys while another application had them");
        // No setting changed but those the steps chose, the self-test's runs included.
        for (const auto& [fix, on] : switches)
            if (delegate->core.switches.isSwitchedOn(fix) != on)
                fail(std::string(fix.rawValue()) + " is switched " + (on ? "off" : "on"));
        const auto list = delegate->core.excludedApps.bundles();
        // Compared as sets, so the order in which applications were excluded does not matter.
        if (std::set<std::string>(list.begin(), list.end()) != excluded)
            fail("the excluded apps changed");
        if (Pause::isPaused() != paused)
            fail(paused ? "the pause ended" : "a pause began");
        // wantNews has no value until the first choice of the run, and there is nothing to hold
        // the application to before then.
        if (wantNews && !newsletter->holding()) {
            if (NewsEmails::isOn() != *wantNews)
                fail(std::string("the newsletter is ") + (*wantNews ? "off" : "on") +
                     " after the newest choice");
        }
        if (delegate->core.selfTest.running)
            fail("the self-test still runs");
        return out;
    }

    // Runs `steps` steps of seed `seed`; false, with the seed and its steps reported, at the first
    // step that breaks an invariant.
    bool run(uint32_t seed, int steps) {
        random.seed(seed);
        trace.clear();
        // The numbers are relative weights adding up to 42, so a snap key, with 4, comes up in
        // about one step in ten, or nearly three times in 30 steps. Reordering the list, changing
        // a weight or adding a random draw to an action changes what every seed replays.
        const std::vector<std::pair<int, std::function<Allowed()>>> actions = {
            {4, [&] { return snapKey(); }},         {2, [&] { return altTab(); }},
            {4, [&] { return titleBarDrag(); }},    {3, [&] { return modifierDrag(); }},
            {2, [&] { return greenButton(); }},     {1, [&] { return pin(); }},
            {3, [&] { return dockHover(); }},       {2, [&] { return addressBar(); }},
            {3, [&] { return typeWord(); }},        {1, [&] { return closeClick(); }},
            {1, [&] { return quitAndRelaunch(); }}, {2, [&] { return toggleSwitch(); }},
            {1, [&] { return togglePause(); }},     {2, [&] { return toggleExclusion(); }},
            {3, [&] { return frontApp(); }},        {3, [&] { return keys(); }},
            {2, [&] { return rowMenu(); }},         {2, [&] { return newsChoices(); }},
            {1, [&] { return selfTestRun(); }},
        };
        std::vector<int> weights;
        for (const auto& action : actions)
            weights.push_back(action.first);
        std::discrete_distribution<size_t> which(weights.begin(), weights.end());
        for (int step = 0; step < steps; ++step) {
            const Before before = snapshot();
            // The action runs here, between the snapshot and the check. Its Allowed is thus formed
            // from the state that the step itself saw.
            const Allowed allowed = actions[which(random)].second();
            pace();
            scene->settle();
            // Past a leaving panel's hide delay, so what shows has a cause now.
            scene->wait(0.35);
            const auto broken = violations(before, allowed);
            if (!broken.empty()) {
                std::ostringstream report;
                report << "mix seed " << seed << " broke at step " << step + 1
                       << " (replay with CORVALEN_MIX_SEED=" << seed << "):";
                // The trace holds the notes of all steps since the seed began, and a step may add
                // several or none, so its lines do not count the steps.
                for (const auto& s : trace)
                    report << "\n  " << s;
                for (const auto& b : broken)
                    report << "\n  !! " << b;
                ADD_FAILURE() << report.str();
                return false;
            }
        }
        return true;
    }

    std::optional<mac::sim::SiteStandIn> site;
    std::optional<HeldNewsletter> newsletter;
    mac::sim::Finder* finder = nullptr;
    uint32_t finderWindow = 0;
    mac::sim::GenericApp* notes = nullptr;
    mac::sim::Dock* dock = nullptr;
    // The one source of chance for actions, targets and pauses; run() seeds it again for each
    // seed.
    std::mt19937 random;
    std::vector<std::string> trace;
    // What the steps chose.
    std::map<Fix, bool> switches;
    std::set<std::string> excluded;
    bool paused = false;
    std::optional<bool> wantNews;
};

// The seeds to run: CORVALEN_MIX_SEED alone, else seeds 1 to CORVALEN_MIX_RUNS, else `fallback`.
std::vector<uint32_t> seeds(std::vector<uint32_t> fallback) {
    // A single seed takes precedence over a number of runs. CORVALEN_MIX_RUNS=3 gives seeds 1, 2
    // and 3; text that holds no number reads as 0, which gives an empty list here and seed 0
    // above.
    if (const char* one = std::getenv("CORVALEN_MIX_SEED"))
        return {static_cast<uint32_t>(std::strtoul(one, nullptr, 10))};
    if (const char* runs = std::getenv("CORVALEN_MIX_RUNS")) {
        std::vector<uint32_t> out;
        for (uint32_t seed = 1, n = static_cast<uint32_t>(std::strtoul(runs, nullptr, 10)); seed <= n; ++seed)
            out.push_back(seed);
        return out;
    }
    return fallback;
}

// Each seed on a fresh Mac, so that a failing seed replays alone exactly as it ran.
TEST_F(Mix, SeededSequencesKeepEveryInvariant) {
    const auto all = seeds({10, 11, 23, 47});
    for (size_t i = 0; i < all.size(); ++i) {
        // The test framework has already set up the Mac for the first seed and will take down the
        // last one, so the change by hand is needed only in between. This is also why SetUp and
        // TearDown must leave the fixture fit to be used again.
        if (i > 0) {
            TearDown();
            SetUp();
        }
        // Stops at the first seed that fails; run() has already recorded the failure with its
        // report.
        if (!run(all[i], 30))
            return;
    }
}

}  // namespace
}  // namespace cv::test
