// The settings file: export through the save panel, the checks an import makes on every value,
// the files it refuses without reading, and an import that either changes everything or
// nothing, each in a fresh simulated home.

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "main/core/fixes/FixSwitchListener.h"
#include "main/onboarding/CrashReports.h"
#include "main/placement/KeepOnTop.h"
#include "main/settings/SettingsBackup.h"
#include "main/switcher/DockPreviews.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Preferences.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "tests/onboarding/LightAndDark.h"
#include "tests/settings/SettingsScene.h"
#include "tests/support/FileText.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Records every switch the application tells its subsystems about.
struct SwitchLog : FixSwitchListener {
    // Calls are kept in the order they arrive, with the state each fix was switched to, so a test
    // can prove both that one fix was switched and that no other was.
    std::vector<std::pair<Fix, bool>> calls;
    void fixSwitched(Fix fix, bool on) override { calls.emplace_back(fix, on); }
};

using cv::test::fileText;

// Binary mode writes the bytes unchanged, so the file's size is exactly text.size(), which the
// size limit test relies on. The temporary stream closes at the end of the statement, so the file
// is complete on return. The parent folder must exist already: a failed open is not reported here.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes neither a version nor an export time. A null passed for a group stays in the file as JSON
// null, and read() accepts that as long as the other group holds something it can use.
std::string settingsFile(const json& fixes, const json& options) {
    return json{{"format", "com.corvalen.settings"}, {"fixes", fixes}, {"options", options}}.dump();
}

// The table names the texts other subsystems store for their choices without reading their
// headers; each list must be exactly what its owner stores, or an import refuses a good file or
// takes a value the owner cannot read.
TEST(SettingsBackupChoices, EachListIsWhatItsOwnerStores) {
    // Looks a key up in the option table. A key the table lacks gives an empty list rather than a
    // failure, so a mistyped key shows up as a mismatch with its owner's list.
    auto listed = [](std::string_view key) {
        for (const auto& option : SettingsBackup::options())
            if (option.key == key)
                return option.values;
        return std::vector<std::string>{};
    };
    // Turns an owner's list of cases into the texts it stores, in the owner's order. The raw
    // parameter may be a function or a lambda, and emplace_back builds the string from whatever
    // text type it returns.
    auto stored = [](const auto& all, auto raw) {
        std::vector<std::string> out;
        for (const auto& value : all)
            out.emplace_back(raw(value));
        return out;
    };
    // Both lists are compared in order, so a table entry must follow the order of its owner's
    // cases too. Thickness is stored as a number, but the table lists its choices as text, hence
    // to_string on the enum's integer value.
    const struct {
        std::string_view key;
        std::vector<std::string> owner;
    } rows[] = {
        {"taskManagerStartPage", stored(allStartPages, [](StartPage p) { return rawValue(p); })},
        {"taskManagerUpdateSpeed", stored(allUpdateSpeeds, [](UpdateSpeed s) { return rawValue(s); })},
        {"crashReports", stored(CrashReports::allCases, CrashReports::rawValue)},
        {"dockPreviewSize", stored(DockPreviews::allSizes(), DockPreviews::rawValue)},
        {"keepOnTopColour", stored(KeepOnTop::allColours(), KeepOnTop::rawValue)},
        {"keepOnTopThickness",
         stored(KeepOnTop::allThicknesses(), [](KeepOnTop::Thickness t) { return std::to_string(int(t)); })},
    };
    for (const auto& row : rows) {
        // An empty owner list would equal the empty list that an unknown key gives, and the
        // comparison below would pass without checking anything.
        EXPECT_FALSE(row.owner.empty()) << row.key;
        EXPECT_EQ(listed(row.key), row.owner) << row.key;
    }
}

class SettingsBackupTest : public test::SettingsScene {
  protected:
    // The base scene is set up before the launch. The modal script is cleared last, so each test
    // starts with no answers queued by an earlier one.
    void SetUp() override {
        SettingsScene::SetUp();
        launch();
        mac::sim::ModalScript::reset();
    }
    // Answers that a failed test left queued are dropped before the scene is taken down, so they
    // cannot answer a dialog in the next test.
    void TearDown() override {
        mac::sim::ModalScript::reset();
        SettingsScene::TearDown();
    }
    // This helper and the two path helpers below look things up on each call instead of keeping
    // them, so they still point at the right place after a test replaces its home.
    mac::Preferences prefs() { return mac::Preferences::standard(); }
    fs::path documents() { return home->home().root() / "Documents"; }
    fs::path domainFile() { return home->home().preferences() / "com.corvalen.mac.plist"; }
    // Collects what an import into the running application needs. The callbacks capture this
    // fixture and the switches belong to the current delegate, so take a new one after each launch
    // and don't let it outlive the test. Restyling pins is only counted here, not carried out.
    SettingsBackup::Live live() {
        return {.switches = delegate->core.switches,
                .excludedChanged = [this] { delegate->core.excludedApps.refresh(); },
                .restylePins = [this] { ++restyles; }};
    }
    // Every text of an alert or panel, for answers that look before they press.
    static std::vector<std::string> texts(mac::Window& window) {
        std::vector<std::string> out;
        for (mac::View* v : mac::allViews(window.contentView()))
            if (auto* f = dynamic_cast<mac::TextField*>(v))
                out.push_back(f->stringValue());
        return out;
    }
    // Presses the window's default button.
    static void pressDefault(mac::Window& window) {
        // The default button is the one whose key equivalent is Return. If a window has none,
        // nothing is pressed and the dialog stays unanswered by this helper.
        for (mac::View* v : mac::allViews(window.contentView()))
            if (auto* b = dynamic_cast<mac::Button*>(v); b && b->keyEquivalent() == "\r") {
                // The walk ends with the click, because the click may close the window whose views
                // are being walked.
                b->performClick();
                return;
            }
    }
    // Matches a whole text, not a part of one. Tests that look for a line inside a longer text use
    // find() instead.
    static bool shows(const std::vector<std::string>& all, const std::string& text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Counts how often an import asked for the pins to be restyled: one for an import that went
    // through, none for one that was refused.
    int restyles = 0;
};

TEST_F(SettingsBackupTest, ExportWritesSortedKeysEveryFixAndOnlyStoredOptions) {
    // Of these three stored values, the first two are options and belong in the export. The usage
    // totals are stored in the same domain but must not leave it.
    prefs().set("keepOnTopThickness", int64_t(6));
    prefs().set("excludedApps", mac::PrefValue::List{std::string("com.example.game")});
    prefs().set("usageTotals", mac::PrefValue::Dictionary{{"homeEnd", int64_t(3)}});
    setOn(Fix::homeEnd, false);
    fs::create_directories(documents());
    const fs::path target = documents() / "Corvalen Settings.json";
    std::string title, name;
    // The answer is queued before the export starts, because the panel is modal and runs inside
    // exportSettings(). The locals it captures by reference are still alive then.
    mac::sim::ModalScript::answerWindow([&](mac::Window& window) {
        title = window.title();
        for (mac::View* v : mac::allViews(window.contentView()))
            if (auto* f = dynamic_cast<mac::TextField*>(v)) {
                if (f->accessibilityIdentifier() == "panelName") {
                    // The suggested name is read before it is overwritten, otherwise the check
                    // below would see the test's own text.
                    name = f->stringValue();
                    f->setStringValue(target.filename().string());
                }
                if (f->accessibilityIdentifier() == "panelLocation")
                    f->setStringValue(target.parent_path().string());
            }
        pressDefault(window);
    });
    SettingsBackup::exportSettings(delegate->core.switches);
    EXPECT_EQ(title, "Export Corvalen Settings");
    EXPECT_EQ(name, "Corvalen Settings.json");
    ASSERT_TRUE(fs::exists(target));

    const std::string text = fileText(target);
    const json file = json::parse(text);
    EXPECT_EQ(file["format"], "com.corvalen.settings");
    // Every fix is written, including those whose switch was never stored, while options appear
    // only when stored.
    EXPECT_EQ(file["fixes"].size(), Fix::count);
    EXPECT_EQ(file["fixes"]["homeEnd"], false);
    // Comparing the whole object also proves what is absent: an extra member such as the usage
    // totals would make it unequal.
    EXPECT_EQ(file["options"], (json{{"excludedApps", {"com.example.game"}}, {"keepOnTopThickness", 6}}))
        << "stored options only; usage counts never";
    // Zero works as the starting point because the opening brace takes position 0, so even the
    // first key is found at 1 or later. Each later key must then be found beyond the one before
    // it.
    size_t last = 0;
    for (const char* key : {"\"exported\"", "\"fixes\"", "\"format\"", "\"options\"", "\"version\""}) {
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key << " in sorted order";
        last = at;
    }
    EXPECT_LT(text.find("\"altTab\""), text.find("\"homeEnd\"")) << "sorted inside too";
}

TEST_F(SettingsBackupTest, ExportOnOneMacImportOnAFreshOneGivesTheSameSettings) {
    setOn(Fix::homeEnd, false);
    setOn(Fix::clipboardHistory, true);
    prefs().set("keepOnTopColour", std::string("purple"));
    prefs().set("altTabSearch", false);
    delegate->core.excludedApps.setBundles({"com.example.b", "com.example.a"});
    // Every snapshot and the exported bytes get the same second argument, so two snapshots can
    // differ only through the preferences and the switches.
    const json before = SettingsBackup::snapshot(prefs(), {0}, &delegate->core.switches);
    const std::string bytes = SettingsBackup::data(prefs(), {0}, &delegate->core.switches);

    // A fresh Mac.
    delegate.reset();
    // The application goes before the home it runs in. From here on, only the exported bytes and
    // the earlier snapshot carry anything over from the first Mac.
    home.reset();
    prepare(true);
    launch();
    // If the fresh Mac already had the same settings, the import could do nothing and the test
    // would still pass.
    ASSERT_NE(SettingsBackup::snapshot(prefs(), {0}, &delegate->core.switches), before);
    const auto contents = SettingsBackup::read(bytes);
    ASSERT_TRUE(contents);
    // Built only now, since one made before the relaunch would refer to the switches of the
    // delegate that was destroyed.
    const auto live = this->live();
    // No value means success; a refused import returns one.
    EXPECT_EQ(SettingsBackup::apply(*contents, prefs(), &live), std::nullopt);
    EXPECT_EQ(SettingsBackup::snapshot(prefs(), {0}, &delegate->core.switches), before);
    EXPECT_FALSE(delegate->core.switches.isSwitchedOn(Fix::homeEnd));
    // The apps were set as b, a and come back as a, b: the order they were given in is not kept.
    EXPECT_EQ(delegate->core.excludedApps.bundles(),
              (std::vector<std::string>{"com.example.a", "com.example.b"}));
    EXPECT_EQ(restyles, 1);
}

TEST_F(SettingsBackupTest, ReadChecksEveryValueAndRefusesWhatIsNotASettingsFile) {
    std::string longID(10000, 'a');
    // Padding to three digits makes text order equal number order, so the last of the first 200
    // apps, counted from app000, is app199.
    json many = json::array();
    for (int i = 0; i < 250; ++i)
        many.push_back("com.example.app" +
                       std::string(i < 10    ? "00"
                                   : i < 100 ? "0"
                                             : "") +
                       std::to_string(i));
    // For a refused file the expected fixes and options are not looked at, so those rows leave
    // them empty.
    struct Case {
        const char* name;
        std::string file;
        bool refused;
        std::map<Fix::Value, bool> fixes;
        mac::PrefValue::Dictionary options;
    };
    // A bad value is dropped by itself; a file is refused when nothing usable is left. A 1 for
    // homeEnd and a 0 for altTabSearch are both the wrong type, so that file is refused, while six
    // bad choices beside one good taskManagerCPUMeter still give a file with that one option. For
    // thickness, the number 4 passes, but the text "4" and the number 5 do not. In the last row
    // Corvalen's own identifier, the empty text, the path, the overlong text and the number go,
    // the second com.b is merged, and the rest is sorted.
    const Case cases[] = {
        {"one fix", settingsFile({{"homeEnd", false}}, nullptr), false, {{Fix::homeEnd, false}}, {}},
        {"empty", settingsFile(json::object(), json::object()), true, {}, {}},
        {"unknown keys only", settingsFile({{"teleport", true}}, {{"colour", "red"}}), true, {}, {}},
        {"not JSON", "{\"format\": ", true, {}, {}},
        {"an array", "[1, 2]", true, {}, {}},
        {"no format", json{{"fixes", {{"homeEnd", true}}}}.dump(), true, {}, {}},
        {"wrong format", json{{"format", "com.other"}, {"fixes", {{"homeEnd", true}}}}.dump(), true, {}, {}},
        {"number for a switch", settingsFile({{"homeEnd", 1}}, {{"altTabSearch", 0}}), true, {}, {}},
        {"thickness",
         settingsFile(nullptr, {{"keepOnTopThickness", 4}}),
         false,
         {},
         {{"keepOnTopThickness", int64_t(4)}}},
        {"thickness as text", settingsFile(nullptr, {{"keepOnTopThickness", "4"}}), true, {}, {}},
        {"thickness 5", settingsFile(nullptr, {{"keepOnTopThickness", 5}}), true, {}, {}},
        {"appearance",
         settingsFile(nullptr, {{"appearance", "dark"}, {"crashReports", "never"}}),
         false,
         {},
         {{"appearance", std::string("dark")}, {"crashReports", std::string("never")}}},
        {"purple appearance", settingsFile(nullptr, {{"appearance", "purple"}}), true, {}, {}},
        {"each option its owner's values",
         settingsFile(nullptr, {{"dockPreviewSize", "huge"},
                                {"keepOnTopColour", "teal"},
                                {"crashReports", "sometimes"},
                                {"usage", std::string(99, 'x')},
                                {"taskManagerStartPage", "nowhere"},
                                {"taskManagerUpdateSpeed", "ludicrous"},
                                {"taskManagerCPUMeter", true}}),
         false,
         {},
         {{"taskManagerCPUMeter", true}}},
        {"owners' values kept",
         settingsFile(nullptr, {{"dockPreviewSize", "large"},
                                {"keepOnTopColour", "graphite"},
                                {"usage", "switched"},
                                {"taskManagerStartPage", "performance"},
                                {"taskManagerUpdateSpeed", "low"}}),
         false,
         {},
         {{"dockPreviewSize", std::string("large")},
          {"keepOnTopColour", std::string("graphite")},
          {"usage", std::string("switched")},
          {"taskManagerStartPage", std::string("performance")},
          {"taskManagerUpdateSpeed", std::string("low")}}},
        {"excluded apps cleaned",
         settingsFile(nullptr, {{"excludedApps",
                                 {"com.corvalen.mac", "", "../x", "com.b", "com.a", "com.b", longID, 7}}}),
         false,
         {},
         {{"excludedApps", mac::PrefValue::List{std::string("com.a"), std::string("com.b")}}}},
    };
    for (const Case& c : cases) {
        const auto contents = SettingsBackup::read(c.file);
        // This is an assertion because the lines below dereference the contents, which exist only
        // for an accepted file.
        ASSERT_EQ(!contents, c.refused) << c.name;
        if (!contents)
            continue;
        EXPECT_EQ(contents->fixes, c.fixes) << c.name;
        EXPECT_EQ(contents->options, c.options) << c.name;
    }
    // Only the first 200 of a long list.
    const auto contents = SettingsBackup::read(settingsFile(nullptr, {{"excludedApps", many}}));
    ASSERT_TRUE(contents);
    const auto* list = contents->options.at("excludedApps").asList();
    ASSERT_EQ(list->size(), 200u);
    EXPECT_EQ(*list->back().asText(), "com.example.app199");
}

// A long or untidy list of excluded apps keeps the file's first 200 apps, whatever their order,
// and every entry it leaves out is named for the confirmation.
TEST_F(SettingsBackupTest, AnExcludedListKeepsTheFilesFirstAppsAndNamesWhatItLeavesOut) {
    // Gives "com.example.z005" for 5. It holds for 0 to 999 only: with a fourth digit the unsigned
    // subtraction would wrap around.
    auto name = [](int i) {
        std::string digits = std::to_string(i);
        return "com.example.z" + std::string(3 - digits.size(), '0') + digits;
    };
    json backwards = json::array();
    // The file lists 249 down to 0, so its first 200 apps are 249 to 50 and the 50 left out are 49
    // to 0. Sorting before cutting would keep 0 to 199 instead, which the expected first and last
    // names would catch.
    for (int i = 249; i >= 0; --i)
        backwards.push_back(name(i));
    struct Row {
        const char* what;
        json list;
        std::string first, last;  // of the kept list, sorted
        size_t kept;
        std::vector<std::string> leftOut;
    } rows[] = {
        {"250 apps, last first",
         backwards,
         name(50),
         name(249),
         200,
         {"50 apps after the first 200, the most Corvalen keeps"}},
        {"a path, a number and Corvalen",
         {"/Applications/Game.app", 42, "com.example.b", "com.corvalen.mac", "com.example.a",
          "com.example.b"},
         "com.example.a",
         "com.example.b",
         2,
         {"\u201c/Applications/Game.app\u201d isn't an app identifier", "42 isn't an app identifier",
          "\u201ccom.corvalen.mac\u201d is Corvalen itself"}},
    };
    // The second row names com.example.b twice but expects only three left-out entries: a repeated
    // app is merged without a note, since nothing the user asked for is lost.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto contents = SettingsBackup::read(settingsFile(nullptr, {{"excludedApps", row.list}}));
        ASSERT_TRUE(contents);
        const auto* list = contents->options.at("excludedApps").asList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), row.kept);
        EXPECT_EQ(*list->front().asText(), row.first);
        EXPECT_EQ(*list->back().asText(), row.last);
        std::vector<SettingsBackup::Contents::Skipped> skipped;
        for (const std::string& why : row.leftOut)
            skipped.push_back({"excludedApps", why});
        // The comparison covers the order as well, so the reasons must follow the order of the
        // entries in the file.
        EXPECT_EQ(contents->skipped, skipped);
        // The same reasons must reach the text the user is shown, each after a bullet and the
        // option's key.
        for (const std::string& why : row.leftOut)
            EXPECT_NE(SettingsBackup::importNotes(*contents).find("\u2022 excludedApps: " + why),
                      std::string::npos);
    }
}

TEST_F(SettingsBackupTest, OnlyASmallRegularFileIsRead) {
    const fs::path folder = home->home().root() / "files";
    // Creates the enclosing folder as well, so the files below have somewhere to go. Despite its
    // extension, folder.json is a directory.
    fs::create_directories(folder / "folder.json");
    const std::string good = settingsFile({{"homeEnd", false}}, nullptr);
    writeText(folder / "good.json", good);
    // Valid JSON, padded past the limit with spaces.
    writeText(folder / "big.json", good + std::string(2 * 1024 * 1024, ' '));
    // Padded to exactly maxFileSize bytes, so the limit itself is still accepted. Trailing spaces
    // leave the JSON valid, so only the size can decide here and for the larger file.
    writeText(folder / "limit.json", good + std::string(SettingsBackup::maxFileSize - good.size(), ' '));
    // Opening a pipe that has no writer normally blocks, so a reader that opens it like a plain
    // file would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        bool read;
    };
    // The device /dev/zero never ends and reports no useful size, so checking the size alone would
    // not stop it; the kind of file has to be checked too.
    for (const Case& c :
         {Case{folder / "good.json", true}, Case{folder / "limit.json", true},
          Case{folder / "big.json", false}, Case{folder / "folder.json", false},
          Case{folder / "pipe.json", false}, Case{"/dev/zero", false}, Case{folder / "missing.json", false}})
        EXPECT_EQ(SettingsBackup::readFile(c.path).has_value(), c.read) << c.path;
}

TEST_F(SettingsBackupTest, ARefusedWriteChangesNothingAndStartsNothing) {
    // The listener is added after the launch, so it records only what the import switches and not
    // the start of the application.
    SwitchLog log;
    delegate->core.switches.addListener(log);
    // The file is valid and holds a fix, a plain option and the appearance, so each path by which
    // an import could take effect is checked below.
    const auto contents = SettingsBackup::read(
        settingsFile({{"homeEnd", false}}, {{"keepOnTopThickness", 6}, {"appearance", "dark"}}));
    ASSERT_TRUE(contents);

    // A settings file the system cannot open (a link that leads back to itself): writing the
    // domain would lose whatever it holds, so the write is refused, at once and whole.
    mac::Preferences::flush();
    // Pending writes were flushed just above, so the background writer has nothing left that could
    // replace the link. The link's target is its own bare file name, resolved in its own folder,
    // so opening it loops and fails.
    std::filesystem::remove(domainFile());
    std::filesystem::create_symlink(domainFile().filename(), domainFile());
    prefs().synchronize();
    const auto live = this->live();
    ASSERT_TRUE(SettingsBackup::apply(*contents, prefs(), &live).has_value());
    // Waits for any write the refused import might still have queued; without this, the link could
    // be checked before the damage was done.
    mac::Preferences::flush();
    EXPECT_EQ(std::filesystem::read_symlink(domainFile()), domainFile().filename()) << "left as it was";
    EXPECT_EQ(prefs().integer("keepOnTopThickness"), std::nullopt);
    EXPECT_TRUE(delegate->core.switches.isSwitchedOn(Fix::homeEnd));
    EXPECT_TRUE(log.calls.empty()) << "nothing started or stopped";
    EXPECT_EQ(restyles, 0);
    EXPECT_EQ(mac::AppearanceCenter::application(), std::nullopt);
}

TEST_F(SettingsBackupTest, OnlyChangedFixesAreSwitchedAfterTheWrite) {
    SwitchLog log;
    delegate->core.switches.addListener(log);
    // The file lists every fix in its present state and then flips homeEnd alone, so a second
    // recorded call would mean a fix was restarted for nothing.
    json fixes = json::object();
    for (Fix fix : Fix::allCases)
        fixes[std::string(fix.rawValue())] = delegate->core.switches.isSwitchedOn(fix);
    fixes["homeEnd"] = !delegate->core.switches.isSwitchedOn(Fix::homeEnd);
    // An empty optional stands for a switch that was never stored. It must still be empty after
    // the import, which comparing plain on and off states would miss.
    std::map<std::string, std::optional<mac::PrefValue>> storedBefore;
    for (Fix fix : Fix::allCases)
        storedBefore[std::string(fix.rawValue())] = prefs().value(fix.rawValue());
    const auto contents = SettingsBackup::read(settingsFile(fixes, {{"appearance", "dark"}}));
    ASSERT_TRUE(contents);
    const auto live = this->live();
    EXPECT_EQ(SettingsBackup::apply(*contents, prefs(), &live), std::nullopt);
    ASSERT_EQ(log.calls.size(), 1u) << "a fix already in the imported state is not restarted";
    EXPECT_EQ(log.calls[0].first, Fix::homeEnd);
    // Nor is its switch written: one left at its default goes on following the default.
    for (Fix fix : Fix::allCases) {
        if (fix != Fix::homeEnd) {
            EXPECT_EQ(prefs().value(fix.rawValue()), storedBefore.at(std::string(fix.rawValue())))
                << fix.rawValue();
        }
    }
    // The fix began at its default in this fresh home, so the flipped state that must now be
    // stored is the opposite of that default.
    EXPECT_EQ(prefs().boolean("homeEnd"), !Fix(Fix::homeEnd).defaultOn());
    EXPECT_EQ(mac::AppearanceCenter::application(), mac::Appearance::darkAqua) << "applied at once";
}

TEST_F(SettingsBackupTest, ScratchSuiteTakesTheFixesAsStoredSwitches) {
    auto suite = mac::Preferences::suite("com.corvalen.scratch");
    ASSERT_TRUE(suite);
    const auto contents = SettingsBackup::read(settingsFile({{"homeEnd", false}}, {{"altTabSearch", false}}));
    ASSERT_TRUE(contents);
    // Without a Live there is no running application to switch, so the fixes are written to the
    // suite as plain booleans.
    EXPECT_EQ(SettingsBackup::apply(*contents, *suite), std::nullopt);
    EXPECT_EQ(suite->boolean("homeEnd"), false);
    EXPECT_EQ(suite->boolean("altTabSearch"), false);
    EXPECT_EQ(prefs().boolean("altTabSearch"), std::nullopt) << "the application's own domain untouched";
    // Without the switches, the snapshot takes the state of the fixes from what the suite stores.
    const json snapshot = SettingsBackup::snapshot(*suite, {0});
    EXPECT_EQ(snapshot["fixes"]["homeEnd"], false);
    EXPECT_EQ(snapshot["options"], (json{{"altTabSearch", false}}));
}

TEST_F(SettingsBackupTest, ImportFromTheGeneralPageAsksFirstAndCancelChangesNothing) {
    fs::create_directories(documents());
    const fs::path file = documents() / "Corvalen Settings.json";
    writeText(file, settingsFile({{"homeEnd", false}}, {{"keepOnTopColour", "red"}}));
    writeText(documents() / "notes.json", "{\"hello\": 1}");
    openSettings();
    // The lambda runs at once and gives null when the page has no such button, which the assertion
    // below catches before the first click. The title must match whole, including the single
    // ellipsis character.
    auto* importButton = [&]() -> mac::Button* {
        for (auto* b : pageViewsOf<mac::Button>())
            if (b->title() == "Import…")
                return b;
        return nullptr;
    }();
    ASSERT_NE(importButton, nullptr);

    // Cancel in the panel, then a file that is not a settings file.
    mac::sim::ModalScript::cancelPanel();
    click(*importButton);
    std::vector<std::string> refusal;
    // The click opens two dialogs in turn, so two answers are queued: the path for the panel, then
    // the alert that refuses the file.
    mac::sim::ModalScript::choosePaths({(documents() / "notes.json").string()});
    mac::sim::ModalScript::answerWindow([&](mac::Window& w) {
        refusal = texts(w);
        pressDefault(w);
    });
    click(*importButton);
    EXPECT_TRUE(shows(refusal, "This isn't a Corvalen settings file"));
    EXPECT_TRUE(shows(refusal, "Choose a file made with Export… in Corvalen's Settings › General."));

    // The confirmation, pictured, then Cancel.
    std::vector<std::string> question;
    // Starts as false, so a confirmation with no Replace button at all also fails the check below.
    bool destructive = false;
    mac::sim::ModalScript::choosePaths({file.string()});
    mac::sim::ModalScript::answerWindow([&](mac::Window& w) {
        question = texts(w);
        for (auto* v : mac::allViews(w.contentView()))
            if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == "Replace")
                destructive = b->hasDestructiveAction();
        // Layout is finished before the capture, so the picture shows the views where they belong.
        // A capture that gives no image is skipped and does not fail the test.
        w.layoutIfNeeded();
        if (auto image = mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(w.windowNumber())))
            mac::Bitmap::fromImage(*image).writePNG((output() / "import-confirmation.png").string());
        for (auto* v : mac::allViews(w.contentView()))
            if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == "Cancel") {
                b->performClick();
                return;
            }
    });
    // What the launch wrote is on disk before the file is read: the writer works in the
    // background.
    mac::Preferences::flush();
    const std::string before = fileText(domainFile());
    click(*importButton);
    // A change made by mistake would be written in the background, so it has to reach the disk
    // before the bytes are compared.
    mac::Preferences::flush();
    EXPECT_TRUE(shows(question, "Replace your settings with the ones in “Corvalen Settings.json”?"));
    EXPECT_TRUE(destructive);
    EXPECT_EQ(fileText(domainFile()), before) << "Cancel changes nothing";
    EXPECT_TRUE(delegate->core.switches.isSwitchedOn(Fix::homeEnd));

    // Replace.
    mac::sim::ModalScript::choosePaths({file.string()});
    mac::sim::ModalScript::pressButton("Replace");
    click(*importButton);
    EXPECT_FALSE(delegate->core.switches.isSwitchedOn(Fix::homeEnd));
    EXPECT_EQ(prefs().text("keepOnTopColour"), "red");
    EXPECT_EQ(settings().selected(), SettingsSection::general);
    // No scripted answer is left over, so every dialog the test expected did appear.
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
}

// An import names every member it leaves out and why, and a file from a newer version.
TEST_F(SettingsBackupTest, TheConfirmationNamesWhatIsLeftOutAndANewerFile) {
    // Parsed back into an object so that members settingsFile() does not write, such as the
    // version, can be added.
    json file = json::parse(settingsFile({{"altTab", "no"}, {"homeEnd", false}},
                                         {{"keepOnTopColour", "teal"}, {"keepOnTopSound", true}}));
    file["version"] = "99.0";
    file["options"]["holoDeck"] = 1;
    auto contents = SettingsBackup::read(file.dump());
    ASSERT_TRUE(contents);
    using Skipped = SettingsBackup::Contents::Skipped;
    // The fix comes first, then the options by key: holoDeck precedes keepOnTopColour although it
    // was added last. The valid keepOnTopSound is not listed.
    EXPECT_EQ(contents->skipped,
              (std::vector<Skipped>{{"altTab", "not on or off"},
                                    {"holoDeck", "not a setting Corvalen has"},
                                    {"keepOnTopColour", "\u201cteal\u201d isn't one of its choices"}}));
    EXPECT_EQ(contents->newerVersion, "99.0");
    EXPECT_EQ(contents->fixes.size(), 1u);
    EXPECT_EQ(contents->options.size(), 1u);

    // Beyond ten, the rest are counted.
    json many = json::parse(settingsFile({{"homeEnd", false}}, json::object()));
    // The names run from unknown10 to unknown22, two digits each, so text order equals number
    // order. The notes name ten, up to unknown19, and count unknown20, unknown21 and unknown22 as
    // "and 3 more".
    for (int i = 0; i < 13; ++i)
        many["options"]["unknown" + std::to_string(10 + i)] = i;
    auto manyContents = SettingsBackup::read(many.dump());
    ASSERT_TRUE(manyContents);
    const std::string notes = SettingsBackup::importNotes(*manyContents);
    EXPECT_NE(notes.find("\u2022 unknown19: not a setting Corvalen has"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("unknown20"), std::string::npos) << notes;
    EXPECT_TRUE(notes.ends_with("\nand 3 more")) << notes;
    EXPECT_EQ(SettingsBackup::read(settingsFile({{"homeEnd", false}}, json::object()))->skipped.size(), 0u);

    // A megabyte of brackets is refused before it is parsed.
    fs::create_directories(documents());
    writeText(documents() / "deep.json", std::string(1'000'000, '['));
    EXPECT_FALSE(SettingsBackup::readFile(documents() / "deep.json"));

    // The confirmation says it all, and Replace applies what could be applied.
    writeText(documents() / "newer.json", file.dump());
    openSettings();
    mac::Button* importButton = nullptr;
    for (auto* b : pageViewsOf<mac::Button>())
        if (b->title() == "Import…")
            importButton = b;
    ASSERT_NE(importButton, nullptr);
    std::vector<std::string> question;
    mac::sim::ModalScript::choosePaths({(documents() / "newer.json").string()});
    mac::sim::ModalScript::answerWindow([&](mac::Window& w) {
        question = texts(w);
        test::writeLightAndDark(w, "import-confirmation-skipped");
        for (auto* v : mac::allViews(w.contentView()))
            if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == "Replace")
                b->performClick();
    });
    click(*importButton);
    // Stays empty if no text begins that way, and then each search below fails instead of passing
    // by accident.
    std::string informative;
    for (const auto& text : question)
        if (text.starts_with("Which fixes are on"))
            informative = text;
    EXPECT_NE(informative.find("This file comes from a newer version of Corvalen (99.0)"), std::string::npos)
        << informative;
    // The leading line break in each text proves that the entry begins a line of its own.
    for (const char* line :
         {"\n\u2022 altTab: not on or off", "\n\u2022 holoDeck: not a setting Corvalen has",
          "\n\u2022 keepOnTopColour: \u201cteal\u201d isn't one of its choices"})
        EXPECT_NE(informative.find(line), std::string::npos) << line;
    // The usable members take effect even though three others in the same file were left out.
    EXPECT_FALSE(delegate->core.switches.isSwitchedOn(Fix::homeEnd));
    EXPECT_EQ(prefs().boolean("keepOnTopSound"), true);
}

}  // namespace
}  // namespace cv
