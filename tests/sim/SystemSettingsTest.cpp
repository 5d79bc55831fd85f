// System Settings' privacy panes: the apps that asked, with switches that grant and revoke, and
// the privacy database that keeps the decisions from boot to boot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "platform/Preferences.h"
#include "platform/WindowCapture.h"
#include "platform/Workspace.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/apps/TextEdit.h"

namespace {

using mac::sim::SystemSettings;

class SystemSettingsTest : public ::testing::Test {
  protected:
    SystemSettingsTest() : scene({.accessibilityTrusted = false, .screenRecording = false}) {
        scene.addScreen(1440, 900);
    }
    SystemSettings& openAt(const std::string& anchor) {
        mac::Workspace::openURL("x-apple.systempreferences:com.apple.preference.security?" + anchor);
        scene.settle();
        for (const auto& a : scene.desktop().apps())
            if (auto* s = dynamic_cast<SystemSettings*>(a.get()))
                return *s;
        throw std::runtime_error("System Settings did not open");
    }
    // Clicks a row's switch as the person would.
    void clickSwitch(SystemSettings& settings, size_t row) {
        const mac::Rect w = scene.windows().window(settings.window())->frame;
        const mac::Rect s = settings.rows().at(row).switchFrame;
        scene.click({w.minX() + s.midX(), w.minY() + s.midY()});
    }
    mac::sim::Scene scene;
};

TEST_F(SystemSettingsTest, TheSwitchGrantsWhatTheAppAskedForAndTakesItBack) {
    int told = 0;
    scene.desktop().addPermissionObserver([&] { ++told; });
    EXPECT_FALSE(mac::Accessibility::isProcessTrusted());  // asking puts the app in the list
    auto& settings = openAt("Privacy_Accessibility");
    EXPECT_EQ(settings.pane(), SystemSettings::Pane::accessibility);
    ASSERT_EQ(settings.rows().size(), 1u);
    EXPECT_EQ(settings.rows()[0].name, "Corvalen");
    EXPECT_FALSE(settings.rows()[0].allowed);

    clickSwitch(settings, 0);
    EXPECT_TRUE(mac::Accessibility::isProcessTrusted());
    EXPECT_TRUE(settings.rows()[0].allowed);
    clickSwitch(settings, 0);
    EXPECT_FALSE(mac::Accessibility::isProcessTrusted());
    EXPECT_EQ(told, 2);

    // Screen Recording lists the app only once it asked.
    openAt("Privacy_ScreenCapture");
    EXPECT_TRUE(settings.rows().empty());
    EXPECT_FALSE(mac::ScreenCaptureAccess::request());
    ASSERT_EQ(settings.rows().size(), 1u);
    clickSwitch(settings, 0);
    EXPECT_TRUE(mac::ScreenCaptureAccess::preflight());
    EXPECT_EQ(settings.panes.size(), 2u);
}

// The Keyboard pane lists the layouts with the one in use switched on; choosing another changes at
// once what every key types, tells whoever asked to hear it, and is kept where the text input
// system keeps it.
TEST(SystemSettingsKeyboard, ChoosingALayoutChangesWhatTheKeysType) {
    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& editor = scene.launch<mac::sim::TextEdit>();
    const uint32_t document = editor.newDocument();
    int told = 0;
    const uint64_t token = mac::KeyboardLayout::addChangeHandler([&] { ++told; });
    auto& settings = scene.launch<SystemSettings>();
    ASSERT_TRUE(settings.openDocument("x-apple.systempreferences:com.apple.Keyboard-Settings.extension"));
    scene.settle();
    EXPECT_EQ(settings.pane(), SystemSettings::Pane::keyboard);
    auto state = [&] {
        std::vector<std::string> out;
        for (const auto& row : settings.rows())
            out.push_back(row.name + (row.allowed ? " on" : " off"));
        return out;
    };
    EXPECT_EQ(state(), (std::vector<std::string>{"U.S. on", "French off", "German off"}));

    const mac::Rect w = scene.windows().window(settings.window())->frame;
    const mac::Rect french = settings.rows().at(1).switchFrame;
    scene.click({w.minX() + french.midX(), w.minY() + french.midY()});
    EXPECT_EQ(state(), (std::vector<std::string>{"U.S. off", "French on", "German off"}));
    EXPECT_EQ(mac::KeyboardLayout::currentIdentifier(), "com.apple.keylayout.French");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(mac::Preferences::domain(mac::sim::KeyLayout::preferencesDomain)
                  .text(mac::sim::KeyLayout::preferencesKey),
              "com.apple.keylayout.French");

    // The keys a U.S. keyboard marks Q, W and ; type a, z and m.
    scene.desktop().activate(editor.pid());
    for (uint16_t key : {mac::KeyCode::q, mac::KeyCode::w, uint16_t{41}})
        scene.press(key);
    EXPECT_EQ(editor.view(document)->text(), u"azm");
    mac::KeyboardLayout::removeChangeHandler(token);
}

TEST(PrivacyDatabase, KeepsDecisionsAndResetsByServiceAndApp) {
    mac::sim::TemporaryHome home;
    const mac::sim::PrivacyDatabase db(mac::sim::PrivacyDatabase::fileIn(home.home().system()));
    EXPECT_FALSE(db.allowed("Accessibility", "com.corvalen.mac"));
    ASSERT_TRUE(db.set("Accessibility", "com.corvalen.mac", true));
    ASSERT_TRUE(db.set("ScreenCapture", "com.corvalen.mac", false));
    ASSERT_TRUE(db.set("Accessibility", "com.example.other", true));
    EXPECT_EQ(db.allowed("Accessibility", "com.corvalen.mac"), true);
    EXPECT_EQ(db.allowed("ScreenCapture", "com.corvalen.mac"), false);
    EXPECT_FALSE(db.set("Accessibility", "bad\tid", true));

    ASSERT_TRUE(db.reset("Accessibility", "com.corvalen.mac"));
    EXPECT_FALSE(db.allowed("Accessibility", "com.corvalen.mac"));
    EXPECT_EQ(db.allowed("Accessibility", "com.example.other"), true);
    ASSERT_TRUE(db.reset("All", ""));
    EXPECT_TRUE(db.load().empty());

    // Lines that cannot be read are skipped; the rest stays.
    std::ofstream(mac::sim::PrivacyDatabase::fileIn(home.home().system()))
        << "garbage\nAccessibility\tcom.corvalen.mac\t1\nScreenCapture\t\t1\nAppleEvents\tx\tmaybe\n";
    EXPECT_EQ(db.load().size(), 1u);
}

}  // namespace
