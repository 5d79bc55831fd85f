// The runner's --self-test: runs of named parts, the gate that fails a run for what it did to the
// Mac, and the restore journal a crashed run leaves behind. The one full run, every line a pass
// in the declared order, is in FeatureChecksTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/core/app/BreakTable.h"
#include "main/core/fixes/Fix.h"
#include "platform/ChildProcess.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/FinderIconStore.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

mac::ChildResult runner(std::vector<std::string> arguments) {
    mac::ChildProcess child;
    child.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    child.arguments = std::move(arguments);
    // Generous: a whole self-test in the sanitizer build takes about 20 s on a quiet machine and
    // several times that with every core busy.
    child.timeLimit = 280;
    return child.run();
}

using cv::test::fileText;

std::optional<mac::PrefValue::Dictionary> prefsOf(const fs::path& home) {
    auto value = mac::sim::decodePlist(fileText(home / "Library" / "Preferences" / "com.corvalen.mac.plist"));
    if (!value || !value->asDictionary())
        return std::nullopt;
    return *value->asDictionary();
}

// The person at the Mac types a key during the run; with the input lock broken it reaches an
// application and the run fails, whatever its lines say.
TEST(SelfTestRunner, AKeyTypedDuringTheRunThatReachesAnAppFailsIt) {
    if (!cv::BreakTable::built())
        GTEST_SKIP() << "the break table is built only with -DCORVALEN_BREAK_TABLE=ON";
    auto result = runner({"--self-test-parts", "volume", "--break", "inputLock"});
    EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardError.find("a key the person typed during the run reached an application"),
              std::string::npos)
        << result.standardError;
    // The same run with the lock whole passes: the key went nowhere.
    auto whole = runner({"--self-test-parts", "volume"});
    EXPECT_EQ(whole.exitStatus, 0) << whole.standardOutput << whole.standardError;
    EXPECT_EQ(runner({"--self-test-parts", "volume", "--break", "noSuchBreak"}).exitStatus, 64);
}

// The gate compares the person's Mac after the run with the Mac before it: a run that does not
// put back what it changed (here Finder's cut on the pasteboard, with the journal's restore
// broken) fails, though every line passes.
TEST(SelfTestRunner, TheGateFailsARunThatLeavesTheMacChanged) {
    if (!cv::BreakTable::built())
        GTEST_SKIP() << "the break table is built only with -DCORVALEN_BREAK_TABLE=ON";
    auto result = runner({"--self-test-parts", "finder", "--break", "runPutsBack"});
    EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find(" passed, 0 failed\n"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardError.find("corvalen-sim: after the run: pasteboard "), std::string::npos)
        << result.standardError;
}

// The lines a run of the named parts prints, without the header and the tally.
std::vector<std::string> resultLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.starts_with("PASS  ") || line.starts_with("FAIL  ") || line.starts_with("SKIP  ") ||
            line.starts_with("      note: "))
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// A home that has booted once, so that a later self-test keeps the settings written into it.
void bootOnce(const fs::path& root) {
    auto boot = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    ASSERT_EQ(boot.exitStatus, 0) << boot.standardError;
}

void setPreference(const fs::path& root, const std::string& key, mac::PrefValue value) {
    auto prefs = prefsOf(root).value_or(mac::PrefValue::Dictionary{});
    prefs.insert_or_assign(key, std::move(value));
    std::ofstream(root / "Library" / "Preferences" / "com.corvalen.mac.plist",
                  std::ios::binary | std::ios::trunc)
        << mac::sim::encodePlist(mac::PrefValue(prefs)).value();
}

TEST(SelfTestRunner, EachPartAloneWritesTheLinesOfAPass) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> parts = {
        {"finder",
         {"PASS  Cut and paste moves a file",
          "PASS  F2 then Enter renames",
          "PASS  Delete moves the file to the Bin",
          "PASS  Enter opens the selected file",
          "PASS  Backspace goes back",
          "PASS  Alt+↑ goes up a folder",
          "PASS  Alt+← goes back",
          "PASS  Alt+→ goes forward",
          "PASS  Ctrl+Shift+N makes a new folder",
          "PASS  Ctrl+L opens the address bar",
          "PASS  Address bar shows this folder's path",
          "PASS  Address bar: ⌘A then ⌘C copies the path",
          "PASS  Address bar: ⌘X then ⌘V puts the path back once",
          "PASS  Address bar: suggestions follow what you type",
          "PASS  Address bar: a wrong path says so until you type again",
          "PASS  Address bar goes to a typed path",
          "PASS  F4 opens the address bar, Esc closes it",
          "PASS  Shift+Delete asks to delete straight away",
          "PASS  Ctrl+Shift+C copies the selected file's path",
          "PASS  Ctrl+Shift+C with nothing selected copies the folder's path",
          "PASS  Clipboard history keeps what you copy, newest first",
          "PASS  Clipboard history opens on its shortcut, and a click outside closes it",
          "PASS  ⌘I with two files selected opens one Inspector window, and again closes it",
          "PASS  ⌥Enter (Alt+Enter) opens the same Properties window"}},
        {"desktop",
         {"PASS  Desktop top-left", "PASS  Desktop A to Z", "PASS  Desktop stays put",
          "PASS  Desktop free spot (Auto arrange off)", "PASS  Desktop slides back (Auto arrange on)",
          "PASS  Desktop new file finds a spot by itself",
          "PASS  Right-click › New on the desktop: the name is ready to type there, and no window opens",
          "PASS  Desktop leaves no trace"}},
        {"newitem",
         {"PASS  Right-click › New: makes New Text Document.txt, then (2), and a blank document  (New Text "
          "Document.txt, New Text Document (2).txt, New Rich Text Document.rtf ",
          "PASS  Right-click › New: Finder's menu makes a Text Document in the folder  (made it, name ready "
          "to type, mode "}},
    };
    for (const auto& [part, expected] : parts) {
        mac::sim::TemporaryHome home;
        auto result = runner({"--self-test-parts", part, "--home", home.root().string()});
        EXPECT_EQ(result.exitStatus, 0) << part << "\n" << result.standardOutput << result.standardError;
        auto lines = resultLines(result.standardOutput);
        ASSERT_EQ(lines.size(), expected.size()) << part << "\n" << result.standardOutput;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i];
        // Nothing of the run is left on the user's Desktop or in the Bin.
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(home.root() / ".Trash", ec) || fs::is_empty(home.root() / ".Trash", ec))
            << part;
        for (const auto& entry : fs::directory_iterator(home.root() / "Desktop"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("New ")) << entry.path();
    }
}

// What a self-test must hand back byte for byte on a home: every preference domain (but what a
// run stores for the next one; an empty domain counts as none), the privacy database (a run's
// own grants are taken back), the login item, the Desktop and the Bin, each under a name.
std::map<std::string, std::string> homeState(const fs::path& root) {
    std::map<std::string, std::string> state;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "Library" / "Preferences", ec)) {
        auto value = mac::sim::decodePlist(fileText(entry.path()));
        auto dictionary =
            value && value->asDictionary() ? *value->asDictionary() : mac::PrefValue::Dictionary{};
        for (const char* runStores : {"selfTestTimeline", "selfTestDuration"})
            dictionary.erase(runStores);
        for (const auto& [key, one] : dictionary)
            state["preferences " + entry.path().stem().string() + " " + key] =
                mac::sim::encodePlist(one).value_or("?");
    }
    for (const char* file : {"privacy", "login-item"})
        if (fs::exists(root / ".system" / file))
            state[std::string(".system/") + file] = fileText(root / ".system" / file);
    for (const char* folder : {"Desktop", ".Trash"})
        for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec))
            state[it->path().lexically_relative(root).string()] =
                it->is_regular_file() ? fileText(it->path()) : std::string("folder");
    return state;
}

// The Mac as users leave it, each set-up on a home of its own that has booted once: the whole
// gate (the run, then the feature checks on their own) passes on each, every line a pass, and
// the home is as it was, byte for byte.
TEST(SelfTestRunner, TheGatePassesOnEveryUsersSetUpAndHandsItBackAsItWas) {
    struct SetUp {
        std::string name;
        std::function<void(const fs::path&)> apply;
        std::vector<std::string> options;
    };
    const auto shortcut = [](int64_t code, int64_t mods) {
        return mac::PrefValue(
            mac::PrefValue::Dictionary{{"code", mac::PrefValue(code)}, {"mods", mac::PrefValue(mods)}});
    };
    const double now = static_cast<double>(std::time(nullptr));
    const std::vector<SetUp> setUps = {
        {"Finder and TextEdit excluded",
         [](const fs::path& root) {
             setPreference(root, "excludedApps",
                           mac::PrefValue(mac::PrefValue::List{mac::PrefValue("com.apple.finder"),
                                                               mac::PrefValue("com.apple.TextEdit")}));
         }},
        {"paused for a day",
         [now](const fs::path& root) {
             setPreference(root, "pausedUntil", mac::PrefValue(mac::Date{now + 86400}));
         }},
        {"the Mac's own edge tiling switched on",
         [](const fs::path& root) {
             std::ofstream(root / "Library" / "Preferences" / "com.apple.WindowManager.plist",
                           std::ios::binary)
                 << mac::sim::encodePlist(mac::PrefValue(mac::PrefValue::Dictionary{
                                              {"EnableTilingByEdgeDrag", mac::PrefValue(true)}}))
                        .value();
         }},
        {"every fix switched off",
         [](const fs::path& root) {
             for (cv::Fix fix : cv::Fix::allCases)
                 setPreference(root, std::string(fix.rawValue()), mac::PrefValue(false));
         }},
        {"shortcuts changed and cleared",
         [shortcut](const fs::path& root) {
             setPreference(root, "shortcut.snapLeft", shortcut(0, 0x1c0000));
             setPreference(root, "shortcut.keepOnTop", shortcut(17, 0x180000));
             for (const char* cleared :
                  {"shortcut.plainPaste", "shortcut.newItem", "shortcut.clipboardHistory",
                   "shortcut.taskManager", "shortcut.openFinder"})
                 setPreference(root, cleared, mac::PrefValue("none"));
         }},
        {"dark appearance",
         [](const fs::path& root) { setPreference(root, "appearance", mac::PrefValue("dark")); }},
        {"a second screen on the left", [](const fs::path&) {}, {"--second-screen", "left"}},
        {"Accessibility granted, Finder's Automation denied",
         [](const fs::path& root) {
             const mac::sim::PrivacyDatabase db(mac::sim::PrivacyDatabase::fileIn(root / ".system"));
             db.set(mac::sim::PrivacyDatabase::accessibility, "com.corvalen.mac", true);
             db.set(mac::sim::PrivacyDatabase::appleEvents, "com.corvalen.mac", false);
         }},
    };
    // The homes run side by side: each is a process of its own.
    mac::sim::TemporaryHome scratch;
    const auto rootOf = [&scratch](size_t i) { return scratch.root() / ("home-" + std::to_string(i)); };
    using Outcome = std::pair<mac::ChildResult, std::map<std::string, std::string>>;
    std::vector<std::future<Outcome>> runs;
    for (size_t i = 0; i < setUps.size(); ++i)
        runs.push_back(std::async(std::launch::async, [root = rootOf(i), &setUp = setUps[i]] {
            bootOnce(root);
            setUp.apply(root);
            auto before = homeState(root);
            std::vector<std::string> arguments = {"--self-test", "--home", root.string()};
            arguments.insert(arguments.end(), setUp.options.begin(), setUp.options.end());
            return Outcome{runner(arguments), std::move(before)};
        }));
    for (size_t i = 0; i < setUps.size(); ++i) {
        SCOPED_TRACE(setUps[i].name);
        const auto [result, before] = runs[i].get();
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
        for (const auto& line : resultLines(result.standardOutput))
            EXPECT_TRUE(line.starts_with("PASS  ") || line.starts_with("      note: ")) << line;
        const auto after = homeState(rootOf(i));
        for (const auto& [what, bytes] : before)
            EXPECT_TRUE(after.count(what) && after.at(what) == bytes) << what << " is not as it was";
        for (const auto& [what, bytes] : after)
            EXPECT_TRUE(before.count(what)) << what << " was added";
    }
}

// Launches the simulated Mac on `root` and answers its report of what it shows once it runs
// (a null value, with the reason as a test failure, when there is none); `scratch` holds the
// report and the launch's output.
nlohmann::json reportOfTheNextLaunch(const fs::path& scratch, const fs::path& root) {
    const fs::path report = scratch / "report.json", out = scratch / "out.txt";
    const std::string script =
        "\"$0\" --home \"$1\" --headless >\"$2\" 2>&1 & pid=$!; "
        "for i in $(seq 600); do grep -q booted \"$2\" && break; sleep 0.1; done; "
        "CORVALEN_HOME=\"$1\" \"$4\" com.corvalen.sim.report \"$3\"; "
        "for i in $(seq 600); do test -s \"$3\" && break; sleep 0.1; done; "
        "kill -TERM $pid; wait $pid; echo status=$?";
    mac::ChildProcess shell;
    shell.executable = "/bin/sh";
    shell.arguments = {
        "-c",         script,          std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim", root.string(),
        out.string(), report.string(), std::string(CORVALEN_TOOLS_DIR) + "/post"};
    shell.timeLimit = 180;
    auto next = shell.run();
    EXPECT_NE(next.standardOutput.find("status=0"), std::string::npos)
        << next.standardOutput << fileText(out);
    auto shown = nlohmann::json::parse(fileText(report), nullptr, false);
    EXPECT_TRUE(shown.is_object()) << fileText(out);
    return shown.is_object() ? shown : nlohmann::json();
}

// A kill in the middle of the Finder test, after Finder's cut replaced the pasteboard, and a
// launch on that home: the user's copy is back, every item and type of it.
TEST(SelfTestRunner, TheUsersPasteboardIsBackAtTheLaunchAfterACrash) {
    mac::sim::TemporaryHome scratch;
    const fs::path root = scratch.root() / "home";
    const fs::path journal =
        root / "Library" / "Application Support" / "Corvalen" / "Corvalen-selftest-journal.json";
    auto crashed =
        runner({"--self-test-parts", "finder", "--home", root.string(), "--crash-after-lines", "3"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardError;
    auto lines = resultLines(crashed.standardOutput);
    ASSERT_EQ(lines.size(), 1u) << crashed.standardOutput;
    EXPECT_TRUE(lines[0].starts_with("PASS  Cut and paste moves a file")) << lines[0];
    ASSERT_TRUE(fs::exists(journal));

    // The next launch, asked for a report of what the simulated Mac shows once it runs.
    auto shown = reportOfTheNextLaunch(scratch.root(), root);
    EXPECT_FALSE(fs::exists(journal));
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["pasteboard"], nlohmann::json::parse(R"([["public.rtf", "public.utf8-plain-text"]])"));
    EXPECT_EQ(shown["pasteboardText"], "Copied before the self-test");
}

// Runs the self-test on `root` and kills it with SIGKILL as soon as its output holds `line`
// (read as it comes, through a pipe); answers the shell's report, with "status=" and the run's
// exit status (137 for the kill), and leaves the run's output in `scratch`/killed.txt.
mac::ChildResult killedRun(const fs::path& scratch, const fs::path& root, const std::string& line) {
    const std::string script =
        "mkfifo \"$3.fifo\" || exit 1; "
        "\"$0\" --self-test --home \"$1\" >\"$3.fifo\" 2>&1 & pid=$!; "
        "tee \"$3\" <\"$3.fifo\" | { grep -m1 -qF -- \"$2\"; kill -KILL $pid; cat >/dev/null; }; "
        "wait $pid; echo status=$?";
    mac::ChildProcess shell;
    shell.executable = "/bin/sh";
    shell.arguments = {"-c",          script, std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim",
                       root.string(), line,   (scratch / "killed.txt").string()};
    shell.timeLimit = 180;
    return shell.run();
}

// A run that ends abruptly (nothing put back, nothing saved) after Finder's cut, rename and move
// to the Bin, and the next launch: every preference domain, the Desktop, the Bin, the pasteboard
// and the volume hold exactly the bytes the run found. The run ends by its own crash, and by a
// real SIGKILL from outside while it runs.
TEST(SelfTestRunner, AfterACrashedRunTheNextLaunchHandsBackTheMacAsTheRunFoundIt) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "SIGKILL" : "crash");
        mac::sim::TemporaryHome scratch;
        const fs::path root = scratch.root() / "home";
        if (killed) {
            // Killed once Finder's test has cut, renamed and moved a file to the Bin, in the
            // middle of the whole run.
            const auto run = killedRun(scratch.root(), root, "PASS  Delete moves the file to the Bin");
            const std::string out = fileText(scratch.root() / "killed.txt");
            EXPECT_NE(run.standardOutput.find("status=137"), std::string::npos) << run.standardOutput << out;
            EXPECT_NE(out.find("PASS  Delete moves the file to the Bin"), std::string::npos) << out;
            EXPECT_EQ(out.find("\nDONE"), std::string::npos) << out;
            // What the run changed was still in force: the file it deleted lay in the Bin, and its
            // journal was not yet put back (both go only at the end of the run).
            EXPECT_TRUE(fs::is_directory(root / ".Trash") && !fs::is_empty(root / ".Trash"));
            EXPECT_TRUE(fs::exists(root / "Library" / "Application Support" / "Corvalen" /
                                   "Corvalen-selftest-journal.json"));
        } else {
            auto crashed =
                runner({"--self-test-parts", "finder", "--home", root.string(), "--crash-after-lines", "5"});
            EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardError;
            EXPECT_EQ(resultLines(crashed.standardOutput).size(), 3u) << crashed.standardOutput;
        }
        const auto found = nlohmann::json::parse(
            fileText(root / ".system" / "state-found-by-crashed-run.json"), nullptr, false);
        ASSERT_TRUE(found.is_object());
        EXPECT_TRUE(found.contains("volume") && found.contains("pasteboard 0 public.rtf")) << found.dump();

        const auto shown = reportOfTheNextLaunch(scratch.root(), root);
        ASSERT_TRUE(shown.is_object());
        const auto& now = shown["userState"];
        ASSERT_TRUE(now.is_object());
        for (const auto& item : found.items())
            EXPECT_TRUE(now.contains(item.key()) && now[item.key()] == item.value())
                << item.key() << " is not as the run found it";
        for (const auto& item : now.items())
            EXPECT_TRUE(found.contains(item.key())) << item.key() << " was added";
    }
}

TEST(SelfTestRunner, ACrashedRunIsPutBackAtTheNextLaunchAndABadJournalSetAside) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    const fs::path journal =
        root / "Library" / "Application Support" / "Corvalen" / "Corvalen-selftest-journal.json";

    // The process ends in the middle of the first test, with every fix switched on and nothing
    // put back.
    auto crashed = runner({"--self-test", "--home", root.string(), "--crash-after-lines", "3"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardError;
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto atCrash = prefsOf(root);
    ASSERT_TRUE(atCrash);

    // What the crash left changed: a switch the run turned on, and a key of its own.
    auto changed = *atCrash;
    changed.insert_or_assign("homeEnd", mac::PrefValue(!changed.count("homeEnd")));
    changed.insert_or_assign("leftByTheRun", mac::PrefValue("x"));
    std::ofstream(root / "Library" / "Preferences" / "com.corvalen.mac.plist",
                  std::ios::binary | std::ios::trunc)
        << mac::sim::encodePlist(mac::PrefValue(changed)).value();

    auto next = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_FALSE(fs::exists(journal));
    auto restored = prefsOf(root);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->count("leftByTheRun"));
    // As before the run: a fresh home stores no switch of its own.
    EXPECT_FALSE(restored->count("homeEnd"));

    // A journal that cannot be read is set aside and nothing of it applied.
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << "{\"format\": 1, \"appDomain\": [\"dict\", 12]}";
    auto prefs = *restored;
    prefs.insert_or_assign("keptAsItIs", mac::PrefValue(true));
    std::ofstream(root / "Library" / "Preferences" / "com.corvalen.mac.plist",
                  std::ios::binary | std::ios::trunc)
        << mac::sim::encodePlist(mac::PrefValue(prefs)).value();
    auto third = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(third.exitStatus, 0) << third.standardError;
    EXPECT_FALSE(fs::exists(journal));
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(journal.parent_path()))
        setAside |=
            entry.path().filename().string().starts_with("Corvalen-selftest-journal.json.unreadable-");
    EXPECT_TRUE(setAside);
    EXPECT_TRUE(prefsOf(root)->count("keptAsItIs"));
}

// The process ends in the middle of the desktop test, with the test's items on the Desktop and
// the user's icons arranged; the next launch puts the Desktop back.
TEST(SelfTestRunner, ACrashDuringTheDesktopTestIsPutBackAtTheNextLaunch) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    const fs::path desk = root / "Desktop";
    fs::create_directories(desk);
    for (const char* name : {"Mine.txt", "Plans.txt", "Zeta.txt"})
        std::ofstream(desk / name) << "the user's " << name;
    bootOnce(root);
    const mac::sim::FinderIconStore store(root / "Library" / "Application Support" / "com.apple.finder" /
                                          "Icon Positions");
    const auto before = store.load(desk);
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(desk))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto items = listing();
    ASSERT_EQ(before.size(), items.size());

    auto crashed =
        runner({"--self-test-parts", "desktop", "--home", root.string(), "--crash-after-lines", "4"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardError;
    EXPECT_TRUE(fs::exists(desk / "CV test 2.txt"));
    EXPECT_NE(store.load(desk).at("Mine.txt"), before.at("Mine.txt")) << "arranged by the test";

    auto next = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_EQ(listing(), items);
    EXPECT_EQ(fileText(desk / "Mine.txt"), "the user's Mine.txt");
    const auto after = store.load(desk);
    for (const auto& [name, p] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_LE(std::abs(after.at(name).x - p.x), 2) << name;
        EXPECT_LE(std::abs(after.at(name).y - p.y), 2) << name;
    }
    EXPECT_FALSE(
        fs::exists(root / "Library" / "Application Support" / "Corvalen" / "Corvalen-selftest-desktop.json"));
}

// The task manager's option and the tip's two keys of a user who set them: the same after the
// shortcuts and task-manager parts, and after a crash in the middle of the task-manager test and
// the next launch.
TEST(SelfTestRunner, TheTaskManagerSettingsAreBackAfterARunAndAfterACrash) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    bootOnce(root);
    const std::vector<std::pair<std::string, mac::PrefValue>> settings = {
        {"taskManagerUsesActivityMonitor", mac::PrefValue(true)},
        {"taskManagerMeterTipDone", mac::PrefValue(true)},
        {"taskManagerMeterTipOpenings", mac::PrefValue(int64_t{2})},
    };
    for (const auto& [key, value] : settings)
        setPreference(root, key, value);
    auto expectAsSet = [&](const char* when) {
        auto prefs = prefsOf(root);
        ASSERT_TRUE(prefs) << when;
        for (const auto& [key, value] : settings)
            EXPECT_TRUE(prefs->count(key) && prefs->at(key) == value) << key << " " << when;
    };

    auto result = runner({"--self-test-parts", "shortcuts,taskmanager", "--home", root.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const auto lines = resultLines(result.standardOutput);
    EXPECT_EQ(lines.size(), 23u) << result.standardOutput;
    for (const auto& line : lines)
        EXPECT_TRUE(line.starts_with("PASS  ")) << line;
    expectAsSet("after the run");

    // Killed after the tip check: the test had changed all three.
    auto crashed =
        runner({"--self-test-parts", "taskmanager", "--home", root.string(), "--crash-after-lines", "6"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardOutput << crashed.standardError;
    const auto atCrash = prefsOf(root);
    ASSERT_TRUE(atCrash);
    EXPECT_FALSE(atCrash->count("taskManagerUsesActivityMonitor") &&
                 atCrash->at("taskManagerUsesActivityMonitor") == mac::PrefValue(true));
    EXPECT_FALSE(atCrash->count("taskManagerMeterTipOpenings") &&
                 atCrash->at("taskManagerMeterTipOpenings") == mac::PrefValue(int64_t{2}));
    auto next = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    expectAsSet("after the crash and a launch");
}

// The simulated output's volume as the home keeps it, in percent.
std::optional<long> volumeIn(const fs::path& root) {
    std::ifstream in(root / ".system" / "output-volume");
    double volume = 0;
    if (!(in >> volume))
        return std::nullopt;
    return std::lround(volume * 100);
}

TEST(SelfTestRunner, AVolumeTestEndedByACrashLeavesTheVolumeAsItWasAfterTheNextLaunch) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    bootOnce(root);
    std::ofstream(root / ".system" / "output-volume") << "0.17\n";

    // The process ends right after the test's first check, with the volume at the test's own 50
    // and a step above.
    auto crashed =
        runner({"--self-test-parts", "volume", "--home", root.string(), "--crash-after-lines", "3"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardOutput << crashed.standardError;
    EXPECT_TRUE(crashed.standardOutput.ends_with("\nPASS  ⌃⌥ + wheel turns the volume up  (50 → 56)\n"))
        << crashed.standardOutput;
    EXPECT_NE(volumeIn(root), 17);

    auto next = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_EQ(volumeIn(root), 17);
}

}  // namespace
