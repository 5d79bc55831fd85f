// The Finder Sync host against extensions that misbehave: bad replies and greetings, and one
// that will not end when asked.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/InstalledApps.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/FinderSyncHost.h"

namespace {

namespace fs = std::filesystem;
using mac::sim::FinderSyncHost;

class FinderSyncHostTest : public ::testing::Test {
  protected:
    // An extension as a shell script: its first line is `greeting`, and it answers every menu
    // request with the line the test last wrote to its reply file (with the shell's own commands
    // only, so that an answer is quick on a busy machine too).
    // `stubborn` makes it ignore the request to end and live on once its input is closed.
    // `loop` replaces the loop that answers requests. Returns once the host has taken the
    // greeting from its run loop, unless `beforeGreeting` holds what the extension does first.
    void install(const std::string& greeting, bool stubborn = false,
                 const std::string& loop =
                     "while IFS= read -r line; do IFS= read -r r < \"$1\"; printf '%s\\n' \"$r\"; "
                     "done\n") {
        fs::path script = home.root() / "extension.sh";
        std::ofstream(script) << (stubborn ? "trap '' TERM\n" : "") << beforeGreeting << "printf '%s\\n' '"
                              << greeting << "'\n"
                              << loop << (stubborn ? "while :; do sleep 0.05; done\n" : "");
        enable("/bin/sh", {script.string(), reply.string()});
    }
    // Installs and enables an extension whose bundle runs `program` with `arguments`, and starts it.
    void enable(const fs::path& program, const std::vector<std::string>& arguments) {
        fs::path bundle = home.root() / "Applications" / "Test.app" / "Contents" / "PlugIns" / "Sync.appex";
        ASSERT_TRUE(mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", "com.example.sync"},
                                                       {"CFBundleExecutable", "Sync"},
                                                       {"CFBundleVersion", "1"}}));
        ASSERT_TRUE(mac::sim::setBundleExecutable(bundle, program, arguments));
        fs::create_directories(home.root() / ".system");
        std::ofstream(home.root() / ".system" / "pluginkit.json")
            << "{\"plugins\": [{\"path\": \"" << bundle.string()
            << "\", \"identifier\": \"com.example.sync\"}], \"elections\": {\"com.example.sync\": \"use\"}}";
        host.setLog([this](const std::string& line) { logs.push_back(line); });
        host.sync();
        ASSERT_EQ(host.runningPids().size(), 1u);
        if (beforeGreeting.empty())
            awaitGreeting();
    }
    void awaitGreeting() {
        const pid_t pid = host.runningPids().front();
        EXPECT_TRUE(mac::RunLoop::main().runUntil([&] { return host.greeted(pid); }, 60));
    }
    void answer(const std::string& line) { std::ofstream(reply) << line; }

    mac::sim::TemporaryHome home;
    fs::path reply = home.root() / "reply.json";
    FinderSyncHost host;
    std::vector<std::string> logs;
    std::string beforeGreeting;
};

TEST_F(FinderSyncHostTest, BadRepliesAreDroppedWithOneLineAndGiveAnEmptyMenu) {
    install(R"({"directories": ["/"]})");
    struct Row {
        std::string reply, why;
    };
    std::vector<Row> rows = {
        {R"({"items":[{"separator":"yes"}]})", "\"separator\" is not true or false"},
        {R"({"items":[{"title":"Open","tag":5}]})", "\"tag\" is not a text"},
        {R"({"items":[{"tag":"open"}]})", "an item has no \"title\""},
        {R"({"items":[{"title":["Open"]}]})", "\"title\" is not a text"},
        {R"({"items":[{"title":"New","items":{"title":"x"}}]})", "\"items\" is not a list"},
        {R"({"items":"none"})", "\"items\" is not a list"},
        {R"({"items":[5]})", "an item is not an object"},
        {R"({"things":[]})", "no \"items\""},
        {R"([{"title":"Open"}])", "not a JSON object"},
        {R"({"items":[{"title":"Open")", "not JSON"},
        {"{\"items\":[{\"title\":\"caf\xe9\"}]}", "not JSON"},
        {R"({"items":[{"title":"a","items":[{"title":"b","items":[{"title":"c","items":[{"title":"d","items":[{"title":"e","items":[{"title":"f","items":[]}]}]}]}]}]}]})",
         "menus nest too deep"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        logs.clear();
        answer(row.reply);
        EXPECT_TRUE(host.menuItems(0, home.root()).empty());
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(row.why), std::string::npos) << logs[0];
    }

    logs.clear();
    answer(R"({"items":[{"title":"New","items":[{"title":"Text","tag":"text"},{"separator":true}]},)"
           R"({"title":"Plain","extra":1},{"separator":false,"title":"Off"}]})");
    auto items = host.menuItems(0, home.root());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "New");
    ASSERT_EQ(items[0].submenu.size(), 2u);
    EXPECT_TRUE(items[0].submenu[1].separator);
    EXPECT_TRUE(items[1].action);
    EXPECT_EQ(items[2].title, "Off");
    EXPECT_TRUE(logs.empty());
}

TEST_F(FinderSyncHostTest, BadGreetingWatchesNothing) {
    install(R"({"directories": "/"})");
    answer(R"({"items":[{"title":"Open"}]})");
    EXPECT_TRUE(host.menuItems(0, home.root()).empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("\"directories\" is not a list"), std::string::npos) << logs[0];
}

TEST_F(FinderSyncHostTest, AnAnswerThatComesTooLateIsNeverTakenForTheNextOne) {
    // The first request is answered after the time limit (which the file "late" marks), every
    // later one at once.
    const fs::path late = home.root() / "late";
    install(R"({"directories": ["/"]})", false,
            "n=0; while IFS= read -r line; do\n"
            "  if [ $n = 0 ]; then sleep 0.3; echo '{\"items\":[{\"title\":\"Late\"}]}'; : > '" +
                late.string() +
                "';\n"
                "  else echo '{\"items\":[{\"title\":\"Fresh\"}]}'; fi; n=1\n"
                "done\n");
    EXPECT_TRUE(host.menuItems(0, home.root()).empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("did not answer"), std::string::npos) << logs[0];
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(late) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto items = host.menuItems(0, home.root());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Fresh");
}

// An extension that breaks the protocol (greets, then sends a line it never finishes, or says
// nothing) costs a right-click no more than its reply's deadline, twice at most: then it is
// stopped with one log line, and started again, as one that crashed, once it is enabled again.
TEST_F(FinderSyncHostTest, AnExtensionThatMissesItsDeadlineTwiceIsStoppedAndStartedAgainWhenEnabled) {
    const std::string unfinished = "while IFS= read -r line; do printf '{\"items\":['; done\n";
    const std::string silent = "while IFS= read -r line; do :; done\n";
    for (const auto& loop : {unfinished, silent}) {
        SCOPED_TRACE(loop);
        logs.clear();
        install(R"({"directories": ["/"]})", false, loop);
        const pid_t pid = host.runningPids().front();
        EXPECT_TRUE(host.menuItems(0, home.root()).empty());
        EXPECT_FALSE(host.runningPids().empty());
        EXPECT_TRUE(host.menuItems(0, home.root()).empty());
        EXPECT_TRUE(host.runningPids().empty());
        EXPECT_NE(::kill(pid, 0), 0);
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_NE(logs[1].find("missed the deadline of its replies twice in a row; stopping it"),
                  std::string::npos)
            << logs[1];
        // Later right-clicks do not wait for it, nor say anything more.
        EXPECT_TRUE(host.menuItems(0, home.root()).empty());
        host.sync();
        EXPECT_TRUE(host.runningPids().empty());
        EXPECT_EQ(logs.size(), 2u);
        // Enabled again (the registry written), it runs again.
        fs::last_write_time(
            home.root() / ".system" / "pluginkit.json",
            fs::last_write_time(home.root() / ".system" / "pluginkit.json") + std::chrono::seconds(1));
        host.sync();
        EXPECT_EQ(host.runningPids().size(), 1u);
        host.stopAll();
    }
}

// A right-click never waits for an extension that is still starting: until its greeting has
// come it adds nothing, and a folder a window started showing meanwhile is told to it after the
// greeting, before anything else. (The extension here greets only once the test lets it, after
// the first right-click.)
TEST_F(FinderSyncHostTest, ARightClickNeverWaitsForAnExtensionStillStarting) {
    const fs::path gate = home.root() / "gate", received = home.root() / "received";
    beforeGreeting = "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n";
    install(R"({"directories": ["/"]})", false,
            "while IFS= read -r line; do printf '%s\\n' \"$line\" >> '" + received.string() +
                "'\n"
                "  case $line in *'\"menu\"'*) IFS= read -r r < \"$1\"; printf '%s\\n' \"$r\";; esac\n"
                "done\n");
    answer(R"({"items":[{"title":"New","items":[{"title":"Text Document","tag":"text"}]}]})");
    const pid_t pid = host.runningPids().front();

    // Waiting for the greeting would take its whole time limit: it comes only after this.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(host.menuItems(1, home.root()).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::duration<double>(FinderSyncHost::greetingTimeLimit / 2));
    host.observe(home.root() / "Documents");
    EXPECT_FALSE(host.greeted(pid));
    EXPECT_EQ(host.runningPids(), std::vector<pid_t>{pid});

    std::ofstream(gate) << "go\n";
    awaitGreeting();
    auto items = host.menuItems(1, home.root());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "New");
    ASSERT_EQ(items[0].submenu.size(), 1u);
    EXPECT_EQ(items[0].submenu[0].title, "Text Document");
    EXPECT_TRUE(logs.empty());
    std::ifstream lines(received);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_NE(first.find("\"observe\""), std::string::npos) << first;
    EXPECT_NE(first.find((home.root() / "Documents").string()), std::string::npos) << first;
    EXPECT_NE(second.find("\"menu\""), std::string::npos) << second;
}

// One that never greets is stopped once its time to greet has passed, with one log line.
TEST_F(FinderSyncHostTest, AnExtensionThatNeverGreetsIsStoppedInTime) {
    beforeGreeting = "while :; do sleep 1; done\n";
    install(R"({"directories": ["/"]})");
    const pid_t pid = host.runningPids().front();
    EXPECT_TRUE(host.menuItems(1, home.root()).empty());
    EXPECT_TRUE(mac::RunLoop::main().runUntil([&] { return host.runningPids().empty(); },
                                              FinderSyncHost::greetingTimeLimit + 30));
    EXPECT_NE(::kill(pid, 0), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("did not greet in time"), std::string::npos) << logs[0];
}

TEST_F(FinderSyncHostTest, ExtensionThatIgnoresTheRequestToEndIsKilledWithItsGroup) {
    install(R"({"directories": ["/"]})", true);
    // Once it has answered, it is past setting itself up.
    answer(R"({"items":[{"title":"Open"}]})");
    ASSERT_EQ(host.menuItems(0, home.root()).size(), 1u);
    pid_t pid = host.runningPids().front();
    auto start = std::chrono::steady_clock::now();
    host.stopAll();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, FinderSyncHost::stopTimeLimit + 5);
    EXPECT_TRUE(host.runningPids().empty());
    EXPECT_NE(::kill(pid, 0), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("did not end"), std::string::npos) << logs[0];
}

// Finder never waits for an extension: one that greets and never reads is stopped once what
// waits for it fills the outbox, with one log line, and Finder goes on answering.
TEST_F(FinderSyncHostTest, AnExtensionThatNeverReadsIsStoppedAndFinderGoesOn) {
    install(R"({"directories": ["/"]})", false, "while :; do sleep 1; done\n");
    answer(R"({"items":[{"title":"Open"}]})");
    const pid_t pid = host.runningPids().front();
    for (int i = 0; i < 20000 && !host.runningPids().empty(); ++i)
        host.observe(home.root() / ("Folder " + std::to_string(i)));
    EXPECT_TRUE(host.runningPids().empty());
    EXPECT_NE(::kill(pid, 0), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("does not read"), std::string::npos) << logs[0];
    // It stays down until it is enabled again, and Finder's menus work without it.
    host.sync();
    EXPECT_TRUE(host.runningPids().empty());
    EXPECT_TRUE(host.menuItems(0, home.root()).empty());
    EXPECT_EQ(logs.size(), 1u);
}

// A reply line over the limit is dropped to its end; the extension's next reply is used.
TEST_F(FinderSyncHostTest, AnOversizeLineIsDroppedAndTheNextReplyUsed) {
    install(R"({"directories": ["/"]})", false,
            "n=0; while IFS= read -r line; do\n"
            "  if [ $n = 0 ]; then head -c 2097152 /dev/zero | tr '\\0' x; echo;\n"
            "  else IFS= read -r r < \"$1\"; printf '%s\\n' \"$r\"; fi; n=1\n"
            "done\n");
    answer(R"({"items":[{"title":"Fresh"}]})");
    EXPECT_TRUE(host.menuItems(0, home.root()).empty());
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs[0].find("dropped a line of more than 1 MiB"), std::string::npos) << logs[0];
    for (int i = 0; i < 3; ++i) {
        auto items = host.menuItems(0, home.root());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title, "Fresh");
    }
}

// Corvalen's own extension, a process without the simulated desktop, learns which applications
// are installed from the register the desktop's process writes. Entries with a field missing or
// of the wrong type are passed over and the rest still read.
TEST_F(FinderSyncHostTest, OurExtensionReadsTheRegisterOfInstalledApplicationsPastDamagedEntries) {
    fs::create_directories(home.root() / ".system");
    std::ofstream(home.root() / ".system" / mac::sim::installedAppsFile)
        << R"([5, {"identifier": "com.microsoft.Word"},)"
        << R"( {"path": "/Applications/Microsoft PowerPoint.app", "contentTypes": []},)"
        << R"( {"identifier": "com.microsoft.Powerpoint", "path": 7},)"
        << R"( {"identifier": "com.microsoft.Excel", "path": "/Applications/Microsoft Excel.app"}])";
    ASSERT_NO_FATAL_FAILURE(enable(fs::path(CORVALEN_BUILD_DIR) / "Pellory", {}));

    auto items = host.menuItems(1, home.root() / "Documents");
    ASSERT_EQ(items.size(), 1u) << (logs.empty() ? "" : logs[0]);
    std::vector<std::string> titles;
    for (const auto& item : items[0].submenu)
        titles.push_back(item.separator ? "---" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Text Document", "Rich Text Document",
                                                "Microsoft Excel Worksheet", "---", "More…"}));
}

}  // namespace
