// The settings file: what an export holds and leaves out, what an import keeps and refuses, and
// how it is applied to a domain of its own.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "main/settings/SettingsBackup.h"
#include "platform/Preferences.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"

namespace cv {
namespace {

class SettingsBackupTest : public ::testing::Test {
  protected:
    void SetUp() override { mac::sim::setPreferencesFolder(home.home().preferences()); }

    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
};

TEST_F(SettingsBackupTest, AnExportCarriesFixesAndTableOptionsButNoUsageCounts) {
    auto suite = mac::Preferences::suite("com.corvalen.backup-test");
    ASSERT_TRUE(suite);
    suite->set("homeEnd", false);
    suite->set("dockPreviewSize", "large");
    suite->set("keepOnTopThickness", 4);
    suite->set("usageTotals", mac::PrefValue::Dictionary{{"altTab", mac::PrefValue(5)}});
    suite->set("shortcut.snapLeft", "none");

    const auto text = SettingsBackup::data(*suite);
    ASSERT_TRUE(text);
    const auto file = nlohmann::json::parse(*text);
    EXPECT_EQ(file["format"], "com.corvalen.settings");
    EXPECT_EQ(file["fixes"].size(), Fix::count);
    EXPECT_EQ(file["fixes"]["homeEnd"], false);
    EXPECT_EQ(file["options"], (nlohmann::json{{"dockPreviewSize", "large"}, {"keepOnTopThickness", 4}}));
    EXPECT_EQ(text->find("usageTotals"), std::string::npos);
    EXPECT_EQ(text->find("shortcut."), std::string::npos);
    // Pretty-printed, keys sorted.
    EXPECT_LT(text->find("\"exported\""), text->find("\"fixes\""));
    EXPECT_NE(text->find("\n  \"format\""), std::string::npos);

    // What it exports reads back into a second domain the same.
    auto target = mac::Preferences::suite("com.corvalen.backup-test-b");
    ASSERT_TRUE(target);
    const auto contents = SettingsBackup::read(*text);
    ASSERT_TRUE(contents);
    SettingsBackup::apply(*contents, *target);
    EXPECT_EQ(target->boolean("homeEnd"), false);
    EXPECT_EQ(target->text("dockPreviewSize"), "large");
    EXPECT_EQ(target->integer("keepOnTopThickness"), 4);
    EXPECT_FALSE(target->contains("usageTotals"));
}

TEST_F(SettingsBackupTest, AnImportKeepsOnlyKnownValuesOfTheRightKind) {
    struct Case {
        const char* bytes;
        bool refused;
        size_t fixes = 0, options = 0;
    } cases[] = {
        {R"({"hello":1})", true},
        {"not json", true},
        {R"(["com.corvalen.settings"])", true},
        {R"({"format":"com.other.settings","fixes":{"altTab":true}})", true},
        {R"({"format":"com.corvalen.settings"})", true},
        {R"({"format":"com.corvalen.settings","fixes":{"noSuchFix":true,"altTab":"yes"}})", true},
        {R"({"format":"com.corvalen.settings","fixes":{"altTab":false,"homeEnd":true}})", false, 2, 0},
        {R"({"format":"com.corvalen.settings","options":{"appearance":"dark","keepOnTopThickness":"4",
            "keepOnTopBorder":1,"usageTotals":{"altTab":5},"excludedApps":["a",2]}})",
         false, 0, 1},
    };
    for (const Case& c : cases) {
        const auto contents = SettingsBackup::read(c.bytes);
        EXPECT_EQ(!contents, c.refused) << c.bytes;
        if (contents) {
            EXPECT_EQ(contents->fixes.size(), c.fixes) << c.bytes;
            EXPECT_EQ(contents->options.size(), c.options) << c.bytes;
        }
    }

    // Strings longer than 99 characters are skipped; lists keep their first 200 entries.
    nlohmann::json file = {
        {"format", "com.corvalen.settings"},
        {"options", {{"usage", std::string(100, 'x')}, {"excludedApps", std::vector<int>{}}}}};
    file["options"]["excludedApps"] = std::vector<std::string>(250, "com.example.app");
    const auto contents = SettingsBackup::read(file.dump());
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->options.contains("usage"));
    EXPECT_EQ(contents->options.at("excludedApps").asList()->size(), 200u);
}

}  // namespace
}  // namespace cv
