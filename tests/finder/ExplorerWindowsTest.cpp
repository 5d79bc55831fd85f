// Explorer-style Finder windows: the switch offers to restart Finder, which reads its
// preferences only when it starts; the restarted Finder shows what the preferences ask for.
#include "main/finder/ExplorerWindows.h"

#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/finder/DesktopSceneFixture.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

// Adds a folder with one file to the desktop scene, and a way to answer the restart alert. The
// tests compare process identifiers to tell whether Finder was restarted, and read the file's
// title to see whether extensions are shown.
class ExplorerWindowsScene : public test::DesktopScene {
  protected:
    ExplorerWindowsScene() {
        mac::sim::ModalScript::reset();
        folder = home.root() / "Documents" / "Shown";
        fs::create_directories(folder);
        std::ofstream(folder / "note.txt") << "x";
    }
    // Queued answers are shared between tests and hold a pointer to this fixture, so an unused one
    // must not outlive it.
    ~ExplorerWindowsScene() override { mac::sim::ModalScript::reset(); }

    mac::Preferences finderPrefs() { return mac::Preferences::domain(mac::Preferences::finderDomain); }
    // Returns 0 when no Finder is running.
    int32_t finderPid() {
        auto running = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
        return running.empty() ? 0 : running.front().processIdentifier();
    }
    // Looked up by process each time, because a restart replaces the Finder that the inherited
    // `finder` pointer was set to.
    mac::sim::Finder* currentFinder() {
        return dynamic_cast<mac::sim::Finder*>(scene.desktop().app(finderPid()));
    }

    // The title Finder's window on `folder` gives its one item, through Accessibility.
    std::string itemTitle() {
        mac::sim::Finder* f = currentFinder();
        // The window number picks this window out of the accessibility list, so other Finder
        // windows are passed over.
        uint32_t w = f->openFolder(folder);
        scene.settle();
        for (const auto& window : mac::AXElement::application(f->pid())
                                      .get<std::vector<mac::AXElement>>("AXWindows")
                                      .value_or(std::vector<mac::AXElement>{}))
            if (window.windowNumber().ok() && *window.windowNumber() == w)
                return titleOfFirstItem(window, 0);
        // Tells a window that was not found from one that was found without a titled item, which
        // gives an empty text.
        return "?";
    }
    // Searches depth first. The item is recognised by its file name, which keeps the extension,
    // while its title is "note" or "note.txt" depending on the setting. The depth is checked after
    // the element itself, so elements down to depth 9 are examined but their children are not.
    static std::string titleOfFirstItem(const mac::AXElement& e, int depth) {
        if (e.get<std::string>("AXFilename") == "note.txt")
            return e.get<std::string>("AXTitle").value_or("");
        if (depth > 8)
            return "";
        for (const auto& child :
             e.get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{}))
            if (auto t = titleOfFirstItem(child, depth + 1); !t.empty())
                return t;
        return "";
    }

    // Answers the next alert with `button`, noting its message.
    void answer(const std::string& button, const std::string& picture = "") {
        // The handler runs later, when an alert opens, so it holds copies of both texts. It notes
        // the message and takes the picture first, since the press answers the alert.
        mac::sim::ModalScript::answerWindow([this, button, picture](mac::Window& window) {
            for (mac::View* v : mac::allViews(window.contentView()))
                if (auto* t = dynamic_cast<mac::TextField*>(v);
                    t && t->stringValue().starts_with("Restart Finder"))
                    messages.push_back(t->stringValue());
            if (!picture.empty()) {
                auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
                fs::create_directories(out);
                EXPECT_TRUE(scene.writePng((out / picture).string(), 1));
            }
            for (mac::View* v : mac::allViews(window.contentView()))
                if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == button) {
                    b->accessibilityPerformPress();
                    // Nothing in the window is touched after the press.
                    return;
                }
        });
    }

    fs::path folder;
    // Grows through a whole test, so its size is the number of restart alerts answered so far.
    std::vector<std::string> messages;
};

TEST_F(ExplorerWindowsScene, SwitchedOnAndRestartedFinderLooksLikeExplorer) {
    // One value is stored beforehand and the others stay unset, so that switching off has to show
    // both restoring a value and removing a key.
    finderPrefs().set("ShowPathbar", false);
    ASSERT_FALSE(currentFinder()->settings().showAllExtensions);
    EXPECT_EQ(itemTitle(), "note");

    const int32_t before = finderPid();
    // Must be queued before the switch is set, because the alert takes its answer while set is
    // running.
    answer("Restart Finder");
    ExplorerWindows::set(true);
    scene.wait(1);
    EXPECT_EQ(messages,
              std::vector<std::string>{"Restart Finder to make its windows look like File Explorer?"});
    // Checked before the comparison below, which a missing Finder with identifier 0 would also
    // pass.
    ASSERT_NE(finderPid(), 0);
    EXPECT_NE(finderPid(), before);
    // This reference belongs to the Finder running now, so the checks after the second restart
    // fetch the settings again.
    const mac::sim::FinderSettings& s = currentFinder()->settings();
    EXPECT_TRUE(s.showPathbar);
    EXPECT_TRUE(s.showStatusBar);
    EXPECT_EQ(s.preferredView, mac::sim::FinderViewStyle::list);
    EXPECT_TRUE(s.showAllExtensions);
    EXPECT_EQ(itemTitle(), "note.txt");

    // Switched off: the earlier values come back, and those that were unset are removed.
    answer("Restart Finder");
    ExplorerWindows::set(false);
    scene.wait(1);
    EXPECT_EQ(messages.back(), "Restart Finder to put its windows back as they were?");
    EXPECT_EQ(finderPrefs().boolean("ShowPathbar"), false);
    EXPECT_FALSE(finderPrefs().contains("ShowStatusBar"));
    EXPECT_FALSE(finderPrefs().contains("FXPreferredViewStyle"));
    // The extension setting lives in the global domain, not in Finder's own.
    EXPECT_FALSE(mac::Preferences::global().contains("AppleShowAllExtensions"));
    EXPECT_FALSE(currentFinder()->settings().showAllExtensions);
    EXPECT_EQ(currentFinder()->settings().preferredView, mac::sim::FinderViewStyle::icon);
    EXPECT_EQ(itemTitle(), "note");
}

TEST_F(ExplorerWindowsScene, OnlyASwitchThatChangesSomethingAsksAndLaterLeavesFinderRunning) {
    const int32_t before = finderPid();
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "explorer-restart-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "explorer-restart-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        answer("Later", file);
        // Flipping the current state makes both passes a real change, so each one asks and two
        // messages are collected.
        ExplorerWindows::set(!ExplorerWindows::isOn());
        EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    EXPECT_EQ(messages.size(), 2u);
    scene.wait(1);
    // The wait is as long as the one in which the other test sees Finder replaced, so an unchanged
    // identifier means no restart took place.
    EXPECT_EQ(finderPid(), before);

    // Nothing to change: nothing asked.
    answer("Later");
    ExplorerWindows::set(ExplorerWindows::isOn());
    // The answer is still queued, which shows that no alert opened to use it up. It is then
    // cleared so that it cannot answer anything later.
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 1u);
    mac::sim::ModalScript::reset();
    // The self-test's form asks nothing.
    ExplorerWindows::set(!ExplorerWindows::isOn(), false);
    EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace cv
