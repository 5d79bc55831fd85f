// System Settings' privacy panes: the apps that asked, with switches that grant and revoke, and
// the privacy database that keeps the decisions from boot to boot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Accessibility.h"
#include "platform/WindowCapture.h"
#include "platform/Workspace.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/SystemSettings.h"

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
