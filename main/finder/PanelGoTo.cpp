/*
 * Steers a file panel in another process through accessibility reads and posted keystrokes, in
 * short steps on the run loop. `start` takes a new generation number, brings the application
 * forward and schedules the shortcut; `check` then polls for the path field and reschedules itself
 * until the field has the keys or the checks run out. The steps share one `Chain`, kept alive by
 * the scheduled closures. The user can act between two steps, so each step first tests whether its
 * chain has ended.
 */
#include "main/finder/PanelGoTo.h"

#include <optional>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/KeyTarget.h"
#include "main/core/keys/PostedEvents.h"
#include "main/finder/FinderWindowFolder.h"
#include "platform/Accessibility.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

constexpr double firstKeyDelay = 0.15;
constexpr double firstCheckDelay = 0.1;
constexpr double checkInterval = 0.05;
constexpr double returnDelay = 0.25;
// The sheet's path field is looked for down to this many levels below the window.
constexpr int searchDepth = 3;
constexpr const char* pathFieldID = "PathTextField";

bool isTextRole(const std::string& role) {
    return role == "AXTextField" || role == "AXComboBox" || role == "AXTextArea";
}

// Depth first, returning the first match. Children that cannot be read count as none, so a sheet
// still being built gives no field and the next check looks again.
std::optional<mac::AXElement> findPathField(const mac::AXElement& element, int depth) {
    if (element.get<std::string>("AXIdentifier") == pathFieldID)
        return element;
    if (depth > searchDepth)
        return std::nullopt;
    for (const auto& child : bounded(
             element.get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{})))
        if (auto found = findPathField(child, depth + 1))
            return found;
    return std::nullopt;
}

bool isFrontmost(int32_t pid) {
    auto front = mac::Workspace::frontmostApplication();
    return front && front->processIdentifier() == pid;
}

}  // namespace

// The state of one hand-over. It shares ownership of the generation counter, so a step that fires
// after the `PanelGoTo` is gone can still read it; the run loop is a bare pointer and must outlive
// the scheduled steps.
struct PanelGoTo::Chain {
    std::string path;
    int32_t pid = 0;
    mac::AXElement app;
    mac::RunLoop* loop = nullptr;
    std::shared_ptr<uint64_t> generation;
    uint64_t startedUnder = 0;
    int checks = 0;
    bool slashTyped = false;

    bool ended() const { return *generation != startedUnder; }
};

void PanelGoTo::start(const std::string& path, int32_t pid) {
    auto chain = std::make_shared<Chain>();
    chain->path = path;
    chain->pid = pid;
    // Every check runs on the main thread: its messages are bounded.
    chain->app = bounded(mac::AXElement::application(pid));
    chain->loop = &loop_;
    chain->generation = generation_;
    // Raising the shared counter ends an earlier chain: if that one started under 4, the counter
    // now reads 5 and its `ended` turns true.
    chain->startedUnder = ++*generation_;
    if (auto running = mac::RunningApplication::withPid(pid))
        running->activate();
    if (auto window = chain->app.get<mac::AXElement>("AXFocusedWindow")) {
        window->performActionAsync("AXRaise");
        window->setAttributeAsync("AXMain", true);
    }
    loop_.asyncAfter(firstKeyDelay, [chain] {
        if (chain->ended())
            return;
        // The application must have come forward: otherwise the chain ends and nothing is posted.
        if (!isFrontmost(chain->pid))
            return;
        postKeystroke(mac::KeyCode::g, mac::EventFlag::shift | mac::EventFlag::command);
        chain->loop->asyncAfter(firstCheckDelay, [chain] { check(chain); });
    });
}

void PanelGoTo::check(const std::shared_ptr<Chain>& chain) {
    if (chain->ended())
        return;
    ++chain->checks;
    if (auto window = chain->app.get<mac::AXElement>("AXFocusedWindow"))
        if (auto field = findPathField(bounded(*window), 0)) {
            // Sent without waiting: a later check finds the field with the keys.
            field->setAttributeAsync("AXFocused", true);
            // The focus is read back, not assumed from the request above. An element with the same
            // identifier counts too, even when it does not compare equal to the one found.
            auto focused = chain->app.get<mac::AXElement>("AXFocusedUIElement");
            const bool fieldHasKeys =
                focused &&
                (*focused == *field || bounded(*focused).get<std::string>("AXIdentifier") == pathFieldID);
            const std::optional<KeyTarget> target = fieldHasKeys ? KeyTarget::of(chain->pid) : std::nullopt;
            if (target) {
                // Selecting all first makes the posted path replace whatever the field already
                // holds.
                postKeystroke(mac::KeyCode::a, mac::EventFlag::command);
                FinderWindowFolder::postText(chain->path);
                // Return only while the same field of the same application has the keys.
                chain->loop->asyncAfter(returnDelay, [chain, target] {
                    if (!chain->ended() && target->holds())
                        postKeystroke(mac::KeyCode::returnKey, 0);
                });
                // Polling stops here, so a chain types the path at most once.
                return;
            }
        }
    // The 60th check comes about 3 seconds after the shortcut (0.1 + 59 × 0.05), plus the time the
    // reads take.
    if (chain->checks >= maxChecks)
        return;
    if (chain->checks == slashCheck && !chain->slashTyped && isFrontmost(chain->pid)) {
        auto focused = chain->app.get<mac::AXElement>("AXFocusedUIElement");
        // A focused text field would take the slash as input, so it is sent only when the focus is
        // elsewhere or cannot be read. A missing role counts as not text.
        if (!focused || !isTextRole(bounded(*focused).get<std::string>("AXRole").value_or(""))) {
            chain->slashTyped = true;
            FinderWindowFolder::postText("/");
        }
    }
    chain->loop->asyncAfter(checkInterval, [chain] { check(chain); });
}

}  // namespace cv
