// Every modal alert and panel that Corvalen begins from an event handler (a menu item, a click on
// a button or switch, a key), begun by the person's click or key and ended by their click or key
// through the event stream, from inside the modal session. A session that did not draw and take
// input would never see the answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/core/shortcuts/ShortcutField.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/ExplorerWindows.h"
#include "main/finder/FoldersFirst.h"
#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "tests/settings/SettingsScene.h"
#include "tests/support/ModalPerson.h"
#include "tests/support/PermissionsBind.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using Section = SettingsSection;

class ModalSessionsTest : public SettingsScene {
  protected:
    void TearDown() override {
        mac::sim::ModalScript::reset();
        SettingsScene::TearDown();
    }

    // Opens a section of the settings window with a click on its row.
    void openSection(Section section) {
        if (!settings().window() || !window().isVisible())
            openSettings();
        click(*settings().navRows().at(section));
    }
    // The page's control with this accessibility identifier or label.
    mac::View* control(const std::string& name) {
        for (mac::View* v : pageViews())
            if (!v->isHiddenOrHasHiddenAncestor() &&
                (v->accessibilityIdentifier() == name || v->accessibilityLabel() == name ||
                 (dynamic_cast<mac::Button*>(v) && static_cast<mac::Button*>(v)->title() == name)))
                return v;
        return nullptr;
    }
    void clickControl(const std::string& name) {
        mac::View* v = control(name);
        ASSERT_NE(v, nullptr) << name;
        click(*v);
    }
    // The person's answers: a key, a click on a button, typing into the focused field.
    std::function<void(mac::Window&)> pressKey(uint16_t key, uint64_t modifiers = 0) {
        return [this, key, modifiers](mac::Window&) { scene->press(key, modifiers); };
    }
    std::function<void(mac::Window&)> clickOn(const std::string& title) {
        return [this, title](mac::Window& w) { clickButton(*scene, w, title); };
    }
    static fs::path exported() { return mac::FileLocations::documents() / "Corvalen Settings.json"; }
};

TEST_F(ModalSessionsTest, EachModalBegunByAClickOrKeyTakesTheAnswerGivenByAClickOrKey) {
    launch();
    scene->desktop().permissions().screenRecording = false;
    auto& other = scene->launch("com.example.editor", "Editor");
    // Beside the settings window, where a click brings it forward.
    scene->openWindow(other, "Notes", {1200, 600, 220, 200});
    setOn(Fix::keepOnTop, true);
    delegate->updater.controller().setAutomaticallyChecksForUpdates(true);

    struct Row {
        const char* name;
        // The person's way to the modal: the click or key that begins it comes last.
        std::function<void()> begin;
        // A button the modal window shows, by which the row knows it.
        const char* shows;
        std::function<void(mac::Window&)> answer;
        // What the answer changed, read after the session ended.
        std::function<bool()> done;
    };
    bool confirmShown = false;
    const Row rows[] = {
        {"Fixes › Folders first",
         [&] {
             openStatusMenu();
             ASSERT_TRUE(clickMenuItem("Fixes"));
             ASSERT_TRUE(clickMenuItem("Folders first"));
         },
         "Later", clickOn("Later"), [] { return FoldersFirst::isOn(); }},
        {"Fixes › Explorer-style Finder windows",
         [&] {
             openStatusMenu();
             ASSERT_TRUE(clickMenuItem("Fixes"));
             ASSERT_TRUE(clickMenuItem("Explorer-style Finder windows"));
         },
         "Later", pressKey(mac::KeyCode::returnKey), [] { return ExplorerWindows::isOn(); }},
        {"Settings › Finder › Folders first",
         [&] {
             openSection(Section::finder);
             clickControl("foldersFirst");
         },
         "Later", clickOn("Later"), [] { return !FoldersFirst::isOn(); }},
        {"Settings › General › Export…",
         [&] {
             openSection(Section::general);
             clickControl("Export…");
         },
         // The panel proposes Documents: Return saves there.
         "Cancel", pressKey(mac::KeyCode::returnKey), [] { return fs::exists(exported()); }},
        {"Settings › General › Import…",
         [&] {
             openSection(Section::general);
             clickControl("Import…");
         },
         // The path typed into the panel's location field, then Return; the confirmation that
         // follows is answered below.
         "Cancel",
         [&](mac::Window& panel) {
             for (mac::View* v : mac::allViews(panel.contentView()))
                 if (v->accessibilityIdentifier() == "panelLocation")
                     scene->click(screenCentre(*scene, *v));
             scene->press(mac::KeyCode::a, Flag::command);
             scene->type(exported().string());
             scene->press(mac::KeyCode::returnKey);
         },
         [&] { return confirmShown; }},
        {"Settings › General › Add App…",
         [&] {
             openSection(Section::general);
             clickControl("Add App…");
         },
         "Cancel", pressKey(mac::KeyCode::escape),
         [&] { return delegate->core.excludedApps.bundles().empty(); }},
        {"Settings › General › Email me what's new",
         [&] {
             openSection(Section::general);
             clickControl("Email me what's new");
         },
         "Sign Up",
         [&](mac::Window&) {
             scene->type("me");
             scene->press(mac::KeyCode::escape);
         },
         [&] { return !static_cast<mac::Switch*>(control("Email me what's new"))->isOn(); }},
        {"Settings › Update › Check for updates every day",
         [&] {
             openSection(Section::update);
             clickControl("Check for updates every day");
         },
         "Turn Off", clickOn("Turn Off"),
         [&] { return !delegate->updater.controller().automaticallyChecksForUpdates(); }},
        {"Settings › Help › Uninstall…",
         [&] {
             openSection(Section::help);
             clickControl("Uninstall…");
         },
         "Uninstall", pressKey(mac::KeyCode::escape),
         [] { return fs::exists(mac::Bundle::main().bundlePath()); }},
        {"Settings › Windows › a shortcut given a key that another action has",
         [&] {
             openSection(Section::windows);
             // The badge opens the shortcut's row; the field records the next key.
             const std::string badge = std::string(Fix(Fix::minimiseAll).name()) + " shortcut ";
             for (mac::View* v : pageViews())
                 if (v->accessibilityLabel().starts_with(badge)) {
                     click(*v);
                     break;
                 }
             for (auto* field : pageViewsOf<ShortcutField>())
                 if (field->action() == ShortcutAction::minimiseAll)
                     click(*field);
             scene->press(mac::KeyCode::t, Flag::control | Flag::option);
         },
         "Use It Here", clickOn("Use It Here"),
         [] {
             return Shortcuts::current(ShortcutAction::minimiseAll) ==
                    Shortcut(mac::KeyCode::t, Flag::control | Flag::option);
         }},
        {"Status menu › Keep Window on Top, without Screen Recording",
         [&] {
             scene->click({1300, 700});  // the editor's window comes to the front
             openStatusMenu();
             ASSERT_TRUE(clickMenuItem("Keep Window on Top"));
         },
         "Not Now", clickOn("Not Now"), [&] { return !delegate->keepOnTop.frontIsPinned(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int beeps = mac::AppWindows::beepCount();
        ModalPerson person([&](mac::Window& w) { return buttonTitled(w, row.shows) != nullptr; }, row.answer);
        // The import's confirmation, a second session begun by the same click.
        ModalPerson confirm([](mac::Window& w) { return buttonTitled(w, "Replace") != nullptr; },
                            [&](mac::Window&) {
                                confirmShown = true;
                                scene->press(mac::KeyCode::escape);
                            });
        row.begin();
        scene->settle();
        EXPECT_TRUE(person.acted());
        EXPECT_EQ(mac::AppWindows::modalWindow(), nullptr);
        EXPECT_TRUE(row.done());
        EXPECT_EQ(mac::AppWindows::beepCount(), beeps);
    }
}

// New's alert when a folder takes no new document: it begins once the extension's request has
// been handled, never inside the handler, and the person's click through the event stream
// answers it.
TEST_F(ModalSessionsTest, NewsAlertBeginsAfterTheRequestIsHandledAndTakesAClick) {
    launch();
    PermissionsBind bind;
    ASSERT_TRUE(bind.binds());
    const fs::path locked = mac::FileLocations::documents() / "Locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    std::vector<std::string> texts;
    ModalPerson person([](mac::Window& w) { return buttonTitled(w, "OK") != nullptr; },
                       [&](mac::Window& w) {
                           for (mac::View* v : mac::allViews(w.contentView()))
                               if (auto* field = dynamic_cast<mac::TextField*>(v))
                                   texts.push_back(field->stringValue());
                           clickButton(*scene, w, "OK");
                       });
    // As the extension's message is handled.
    delegate->newItem.handleFromFinder("text|" + locked.string());
    EXPECT_FALSE(person.acted()) << "the alert ran inside the request's handler";
    scene->settle();
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(person.acted());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Couldn't make a new file in \u201cLocked\u201d"),
              texts.end())
        << testing::PrintToString(texts);
    EXPECT_EQ(mac::AppWindows::modalWindow(), nullptr);
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
}  // namespace cv::test
