#include "platform/Preferences.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"
#include "tests/platform/PreferencesTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace mac;

namespace {
// Set in a child forked from this test program. The child inherits the leak checker's list of the
// parent's threads, which it cannot stop, and its check at exit then misses its own writer
// thread's stack: what that thread holds would be reported as leaked. The child's leaks are the
// parent's, checked there.
bool forkedChild = false;
}  // namespace

extern "C" int __lsan_is_turned_off() {
    return forkedChild ? 1 : 0;
}

namespace {

class PreferencesTest : public test::PreferencesFixture {};

std::vector<std::pair<std::string, PrefValue>> typedValues() {
    return {
        {"on", PrefValue(true)},
        {"off", PrefValue(false)},
        {"one", PrefValue(1)},
        {"negative", PrefValue(int64_t{-7'000'000'000})},
        {"real", PrefValue(0.25)},
        {"text", PrefValue("Grüße")},
        {"date", PrefValue(Date{1'798'761'600.5})},
        {"data", PrefValue(PrefValue::Bytes{0, 9, 255})},
        {"list", PrefValue(PrefValue::List{PrefValue("com.example.game"), PrefValue(true)})},
        {"dictionary", PrefValue(PrefValue::Dictionary{
                           {"2027-01-01", PrefValue(PrefValue::Dictionary{{"altTab", PrefValue(3)}})}})},
    };
}

TEST_F(PreferencesTest, ValuesKeepTheirTypesInAnotherProcess) {
    Preferences prefs = Preferences::domain("com.corvalen.roundtrip");
    for (const auto& [key, value] : typedValues())
        ASSERT_TRUE(prefs.set(key, value)) << key;
    Preferences::flush();

    // The child forgets what this process holds and reads the file afresh.
    pid_t pid = ::fork();
    if (pid == 0) {
        sim::setPreferencesFolder(folder, false);
        Preferences again = Preferences::domain("com.corvalen.roundtrip");
        int wrong = 0;
        for (const auto& [key, value] : typedValues())
            wrong += again.value(key) != value;
        wrong += again.boolean("one").has_value() || again.integer("on").has_value();
        ::_exit(wrong);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PreferencesTest, BooleanReadsDoNotTakeNumbersOrTexts) {
    Preferences prefs = Preferences::standard();
    ASSERT_TRUE(prefs.set("numberOne", PrefValue(1)));
    ASSERT_TRUE(prefs.set("textYes", PrefValue("YES")));
    ASSERT_TRUE(prefs.set("flag", PrefValue(true)));
    EXPECT_EQ(prefs.boolean("numberOne"), std::nullopt);
    EXPECT_EQ(prefs.boolean("textYes"), std::nullopt);
    EXPECT_EQ(prefs.boolean("missing"), std::nullopt);
    EXPECT_EQ(prefs.boolean("flag"), true);
    EXPECT_EQ(prefs.integer("flag"), std::nullopt);
    EXPECT_EQ(prefs.number("numberOne"), 1.0);
}

TEST_F(PreferencesTest, ChangeByTheDefaultsToolIsSeenAfterTheRunLoopTurns) {
    Preferences prefs = Preferences::standard();
    ASSERT_TRUE(prefs.set("altTab", PrefValue(false)));
    ASSERT_TRUE(prefs.set("keepOnTop", PrefValue(true)));

    ASSERT_EQ(defaults({"write", "com.corvalen.mac", "altTab", "-bool", "true"}).exitCode, 0);
    // Reads come from memory: until the watch reports the change the old value stands.
    EXPECT_EQ(prefs.boolean("altTab"), false);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return prefs.boolean("altTab") == true; }, 5));
    EXPECT_EQ(prefs.boolean("keepOnTop"), true);

    ASSERT_EQ(defaults({"delete", "com.corvalen.mac", "keepOnTop"}).exitCode, 0);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !prefs.contains("keepOnTop"); }, 5));

    ASSERT_EQ(defaults({"delete", "com.corvalen.mac"}).exitCode, 0);
    EXPECT_TRUE(
        RunLoop::main().runUntil([&] { return !Preferences::persistentDomain("com.corvalen.mac"); }, 5));
    EXPECT_TRUE(prefs.keys().empty());
}

// Without a folder set, the store takes the simulated home from the environment and still
// watches it. Runs in a fresh process, where nothing has set the folder yet.
int useHomeFromEnvironment() {
    char pattern[] = "/tmp/corvalen-prefs-env-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    std::filesystem::path home = pattern;
    ::setenv("CORVALEN_HOME", pattern, 1);
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    Preferences prefs = Preferences::standard();
    bool ok = prefs.set("altTab", PrefValue(false));
    Preferences::flush();
    ok = ok && std::filesystem::exists(home / "Library/Preferences/com.corvalen.mac.plist");
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string tool = std::string(CORVALEN_TOOLS_DIR) + "/defaults";
        ::execl(tool.c_str(), tool.c_str(), "write", "com.corvalen.mac", "altTab", "-bool", "true", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         RunLoop::main().runUntil([&] { return prefs.boolean("altTab") == true; }, 5);
    std::filesystem::remove_all(home);
    return ok ? 0 : 1;
}

TEST(PreferencesHome, FolderComesFromTheHomeVariableAndIsWatched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(useHomeFromEnvironment()), ::testing::ExitedWithCode(0), "");
}

TEST(PreferencesHome, BootedHomeHoldsTheDomains) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    sim::TemporaryHome home;
    ASSERT_TRUE(Preferences::standard().set("altTab", PrefValue(true)));
    Preferences::flush();
    EXPECT_TRUE(std::filesystem::exists(home.home().preferences() / "com.corvalen.mac.plist"));
}

TEST_F(PreferencesTest, WriteKeepsWhatAnotherProcessWroteMeanwhile) {
    Preferences prefs = Preferences::domain("com.apple.finder");
    ASSERT_TRUE(prefs.set("ShowPathbar", PrefValue(true)));
    ASSERT_EQ(defaults({"write", "com.apple.finder", "ShowStatusBar", "-bool", "true"}).exitCode, 0);
    // No run loop turn in between: the write itself must notice the newer file.
    ASSERT_TRUE(prefs.set("FXPreferredViewStyle", PrefValue("Nlsv")));
    auto onDisk = sim::decodePlist(fileBytes(sim::preferencesFile("com.apple.finder")));
    ASSERT_TRUE(onDisk && onDisk->asDictionary());
    EXPECT_EQ(onDisk->asDictionary()->size(), 3u);
    EXPECT_EQ(onDisk->asDictionary()->at("ShowStatusBar"), PrefValue(true));
}

// Quick writes, key by key and of whole domains: each is read back at once, and the disk ends
// with the last of them in the order asked.
TEST_F(PreferencesTest, WritesAreReadAtOnceAndReachTheDiskInOrder) {
    Preferences prefs = Preferences::domain("com.corvalen.order");
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(prefs.set("counter", PrefValue(i)));
        ASSERT_EQ(prefs.integer("counter"), i);
        ASSERT_TRUE(i % 2 ? prefs.remove("odd") : prefs.set("odd", PrefValue(i)));
        ASSERT_EQ(prefs.contains("odd"), i % 2 == 0);
    }
    const std::string other = "com.corvalen.order-whole";
    ASSERT_TRUE(Preferences::setPersistentDomain(other, {{"dropped", PrefValue(1)}}));
    ASSERT_TRUE(Preferences::removePersistentDomain(other));
    EXPECT_EQ(Preferences::persistentDomain(other), std::nullopt);
    ASSERT_TRUE(Preferences::domain(other).set("after", PrefValue(true)));
    EXPECT_EQ(Preferences::persistentDomain(other), (PrefValue::Dictionary{{"after", PrefValue(true)}}));

    auto onDisk = sim::decodePlist(fileBytes(sim::preferencesFile("com.corvalen.order")));
    ASSERT_TRUE(onDisk && onDisk->asDictionary());
    EXPECT_EQ(*onDisk->asDictionary(), (PrefValue::Dictionary{{"counter", PrefValue(299)}}));
    onDisk = sim::decodePlist(fileBytes(sim::preferencesFile(other)));
    ASSERT_TRUE(onDisk && onDisk->asDictionary());
    EXPECT_EQ(*onDisk->asDictionary(), (PrefValue::Dictionary{{"after", PrefValue(true)}}));
}

// The test holds the folder's lock, as another process writing would: writes still return at
// once and are read back, the watch's reload after another writer's change keeps them, `flush`
// waits, and once the lock is free the file holds both writers' keys.
TEST_F(PreferencesTest, WritesLeaveTheFileWorkToTheWriterAndKeepAnotherWritersKeys) {
    Preferences prefs = Preferences::domain("com.apple.finder");
    ASSERT_TRUE(prefs.set("ShowPathbar", PrefValue(false)));
    Preferences::flush();
    const auto path = sim::preferencesFile("com.apple.finder");

    int lockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    // A write that waited for the lock would hang: the alarm ends the program instead.
    ::alarm(20);
    ASSERT_TRUE(prefs.set("ShowPathbar", PrefValue(true)));
    ASSERT_TRUE(prefs.set("FXPreferredViewStyle", PrefValue("Nlsv")));
    EXPECT_EQ(prefs.boolean("ShowPathbar"), true);
    std::atomic<bool> flushed = false;
    std::thread flusher([&] {
        Preferences::flush();
        flushed = true;
    });

    // Another writer changes the file meanwhile; the watch reloads the domain with what is
    // still queued on top.
    writeBytes(path, *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"ShowPathbar", PrefValue(false)},
                                                                       {"ShowStatusBar", PrefValue(true)}})));
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return prefs.boolean("ShowStatusBar") == true; }, 10));
    EXPECT_EQ(prefs.boolean("ShowPathbar"), true);
    EXPECT_EQ(prefs.text("FXPreferredViewStyle"), "Nlsv");
    EXPECT_FALSE(flushed);

    ::close(lockFd);
    flusher.join();
    ::alarm(0);
    auto onDisk = sim::decodePlist(fileBytes(path));
    ASSERT_TRUE(onDisk && onDisk->asDictionary());
    EXPECT_EQ(*onDisk->asDictionary(), (PrefValue::Dictionary{{"ShowPathbar", PrefValue(true)},
                                                              {"ShowStatusBar", PrefValue(true)},
                                                              {"FXPreferredViewStyle", PrefValue("Nlsv")}}));
    EXPECT_EQ(prefs.keys().size(), 3u);
}

// A damaged file is set aside with its bytes, once, with the reason in the report; the domain
// starts from its defaults and a write makes a fresh file.
TEST_F(PreferencesTest, DamagedFileIsSetAsideReportedOnceAndTheDomainStartsEmpty) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"garbage", "\x01\x02 not a property list \xff"},
        {"truncated binary", std::string("bplist00\xd1\x01\x02", 11)},
        {"array at the top",
         *sim::encodePlist(PrefValue(PrefValue::List{PrefValue(1)}), sim::PlistFormat::xml)},
        {"text at the top", *sim::encodePlist(PrefValue("hello"))},
        {"empty file", ""},
    };
    int n = 0;
    for (const auto& [what, bytes] : rows) {
        SCOPED_TRACE(what);
        std::string name = "com.example.broken" + std::to_string(n++);
        auto path = sim::preferencesFile(name);
        writeBytes(path, bytes);
        reports.clear();

        Preferences prefs = Preferences::domain(name);
        EXPECT_EQ(prefs.value("anything"), std::nullopt);
        EXPECT_TRUE(prefs.keys().empty());
        prefs.synchronize();
        EXPECT_TRUE(prefs.remove("anything"));
        EXPECT_EQ(Preferences::persistentDomain(name), std::nullopt);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("not a property-list dictionary. It was set aside as " +
                                  path.filename().string() + ".damaged"),
                  std::string::npos)
            << reports[0];
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(fileBytes(path.string() + ".damaged"), bytes);

        ASSERT_TRUE(prefs.set("written", PrefValue(true)));
        auto now = sim::decodePlist(fileBytes(path));
        ASSERT_TRUE(now && now->asDictionary());
        EXPECT_EQ(*now->asDictionary(), (PrefValue::Dictionary{{"written", PrefValue(true)}}));
    }
}

TEST_F(PreferencesTest, RemovingAnAbsentKeyWritesNothing) {
    Preferences prefs = Preferences::domain("com.example.untouched");
    EXPECT_TRUE(prefs.remove("nothing"));
    EXPECT_FALSE(std::filesystem::exists(sim::preferencesFile("com.example.untouched")));
}

TEST_F(PreferencesTest, SuitesAreDomainsOfTheirOwnAndCanBeRemovedWhole) {
    auto a = Preferences::suite("com.corvalen.backup-check-a");
    auto b = Preferences::suite("com.corvalen.backup-check-b");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->set("altTab", PrefValue(false)));
    ASSERT_TRUE(a->set("usageTotals", PrefValue(PrefValue::Dictionary{{"altTab", PrefValue(5)}})));
    EXPECT_FALSE(b->contains("altTab"));
    EXPECT_FALSE(Preferences::standard().contains("altTab"));

    auto whole = Preferences::persistentDomain("com.corvalen.backup-check-a");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 2u);

    ASSERT_TRUE(Preferences::setPersistentDomain("com.corvalen.backup-check-b", *whole));
    EXPECT_EQ(b->integer("altTab"), std::nullopt);
    EXPECT_EQ(b->boolean("altTab"), false);

    // Replacing a domain drops the keys it had.
    ASSERT_TRUE(Preferences::setPersistentDomain("com.corvalen.backup-check-b", {{"only", PrefValue(1)}}));
    EXPECT_EQ(b->keys(), std::vector<std::string>{"only"});

    ASSERT_TRUE(Preferences::removePersistentDomain("com.corvalen.backup-check-a"));
    EXPECT_FALSE(Preferences::persistentDomain("com.corvalen.backup-check-a"));
    Preferences::flush();
    EXPECT_FALSE(std::filesystem::exists(sim::preferencesFile("com.corvalen.backup-check-a")));
    EXPECT_TRUE(a->keys().empty());
    EXPECT_TRUE(Preferences::removePersistentDomain("com.corvalen.backup-check-a"));

    // An empty domain that exists is not a missing one.
    ASSERT_TRUE(Preferences::setPersistentDomain("com.tobrellanik.corvalen", {}));
    EXPECT_EQ(Preferences::persistentDomain("com.tobrellanik.corvalen"), PrefValue::Dictionary{});
    EXPECT_EQ(Preferences::persistentDomain("com.example.never"), std::nullopt);
}

TEST_F(PreferencesTest, NamesThatCannotNameADomain) {
    struct Row {
        std::string name;
        bool domain, suite;
    };
    std::vector<Row> rows = {
        {"com.apple.dock", true, true},       {"com.corvalen.mac", true, false},
        {"NSGlobalDomain", true, false},      {"", false, false},
        {"../escape", false, false},          {"a/b", false, false},
        {".GlobalPreferences", false, false}, {"line\nbreak", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Preferences p = Preferences::domain(row.name);
        EXPECT_EQ(p.isValid(), row.domain);
        EXPECT_EQ(Preferences::suite(row.name).has_value(), row.suite);
        EXPECT_EQ(p.set("k", PrefValue(1)), row.domain);
        EXPECT_EQ(Preferences::setPersistentDomain(row.name, {}), row.domain);
    }
    EXPECT_FALSE(std::filesystem::exists(home / "Library" / "escape.plist"));
    EXPECT_EQ(sim::preferencesFile("NSGlobalDomain"), folder / ".GlobalPreferences.plist");
    EXPECT_EQ(Preferences::persistentDomain("NSGlobalDomain"), PrefValue::Dictionary{});
}

TEST_F(PreferencesTest, WriterKilledMidWriteLeavesEveryFileOldOrNew) {
    const std::vector<std::string> domains = {"com.corvalen.mac", "com.apple.finder", "NSGlobalDomain"};
    for (int round = 0; round < 6; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (int64_t i = 0;; ++i) {
                // Every file holds a counter and a payload that repeats it: a torn file would not parse
                // or would disagree with itself.
                PrefValue::List payload(400, PrefValue(std::to_string(i)));
                for (const auto& d : domains)
                    Preferences::setPersistentDomain(
                        d, {{"counter", PrefValue(i)}, {"payload", PrefValue(payload)}});
            }
        }
        ASSERT_GT(pid, 0);
        for (int wait = 0; wait < 5000; ++wait) {
            bool all = true;
            for (const auto& d : domains)
                all = all && std::filesystem::exists(sim::preferencesFile(d));
            if (all)
                break;
            ::usleep(1000);
        }
        ::usleep(static_cast<useconds_t>(500 + round * 1700));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        for (const auto& d : domains) {
            SCOPED_TRACE(d + " round " + std::to_string(round));
            auto parsed = sim::decodePlist(fileBytes(sim::preferencesFile(d)));
            ASSERT_TRUE(parsed && parsed->asDictionary());
            const auto& dict = *parsed->asDictionary();
            ASSERT_TRUE(dict.count("counter") && dict.count("payload"));
            auto counter = dict.at("counter").asInt();
            const auto* payload = dict.at("payload").asList();
            ASSERT_TRUE(counter && payload);
            ASSERT_EQ(payload->size(), 400u);
            for (const auto& item : *payload)
                ASSERT_EQ(item, PrefValue(std::to_string(*counter)));
        }
    }
}

// A binary property list of one dictionary entry, built by hand so that its texts can hold what
// no writer makes: `key` and `value` are whole objects (marker and bytes).
std::string binaryEntry(const std::string& key, const std::string& value) {
    std::vector<std::string> objects = {std::string("\xd1\x01\x02", 3), key, value};
    std::string out = "bplist00";
    std::string table;
    for (const auto& object : objects) {
        table += static_cast<char>(out.size());
        out += object;
    }
    size_t tableAt = out.size();
    out += table;
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[31] = static_cast<char>(tableAt);
    return out + trailer;
}

std::vector<std::string> temporaryFiles(const std::filesystem::path& folder) {
    Preferences::flush();
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.find(".corvalen-") != std::string::npos || name.find(".tmp") != std::string::npos)
            out.push_back(name);
    }
    return out;
}

// Each bad file: reading it neither crashes nor hangs, it reads as empty with one report and the
// other domains keep their keys. A damaged regular file is set aside at once; anything else stays
// as it is until the domain is written (a file that cannot be read at all is never replaced). A
// write the file refuses only on disk (a folder in its place) is reported then, and the value
// stays in memory.
TEST_F(PreferencesTest, BadFilesReadAsBrokenWithoutCrashOrHangAndLoseNothingElse) {
    enum Outcome { setAside, replaced, refused, failsOnDisk };
    struct Row {
        std::string what;
        std::function<void(const std::filesystem::path&)> make;
        Outcome outcome;
        std::string writeError = "cannot be read";
    };
    auto bytes = [this](std::string content) {
        return [this, content](const std::filesystem::path& path) { writeBytes(path, content); };
    };
    std::vector<Row> rows = {
        {"NUL in an XML key", bytes(std::string("<key>\0</key>", 12)), setAside},
        {"NUL in an XML string",
         bytes(std::string("<plist><dict><key>a</key><string>x\0y</string></dict></plist>", 61)), setAside},
        {"NUL in a binary UTF-16 key", bytes(binaryEntry(std::string("\x63\0a\0\0\0b", 7), "\x52xy")),
         setAside},
        {"NUL in a binary ASCII key",
         bytes(binaryEntry(std::string("\x53"
                                       "a\0b",
                                       4),
                           "\x09")),
         setAside},
        {"NUL in a binary text",
         bytes(binaryEntry("\x51k", std::string("\x53"
                                                "a\0b",
                                                4))),
         setAside},
        {"binary text that is not UTF-8",
         bytes(binaryEntry("\x51k",
                           "\x54"
                           "caf\xe9")),
         setAside},
        {"FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         replaced},
        {"folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
         failsOnDisk, "Is a directory"},
        {"link loop",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink(path.filename(), path); },
         refused},
    };
    if (::geteuid() != 0) {
        rows.push_back({"no permission to read",
                        [this](const std::filesystem::path& path) {
                            writeBytes(path, *sim::encodePlist(
                                                 PrefValue(PrefValue::Dictionary{{"kept", PrefValue(1)}})));
                            ::chmod(path.c_str(), 0);
                        },
                        refused});
    }
    Preferences good = Preferences::domain("com.example.good");
    ASSERT_TRUE(good.set("kept", PrefValue("yes")));
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name = "com.example.bad" + std::to_string(n++);
        auto path = sim::preferencesFile(name);
        row.make(path);
        auto before = std::filesystem::symlink_status(path).type();
        reports.clear();

        // A hang ends the test program instead of the suite's time-out.
        ::alarm(10);
        Preferences bad = Preferences::domain(name);
        EXPECT_EQ(bad.value("k"), std::nullopt);
        EXPECT_TRUE(bad.keys().empty());
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(good.text("kept"), "yes");
        if (row.outcome == setAside) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
            EXPECT_EQ(std::filesystem::symlink_status(path.string() + ".damaged").type(), before);
        } else {
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        }

        EXPECT_EQ(bad.set("written", PrefValue(true)), row.outcome != refused);
        Preferences::flush();
        ::alarm(0);
        if (row.outcome == replaced || row.outcome == setAside) {
            auto now = sim::decodePlist(fileBytes(path));
            ASSERT_TRUE(now && now->asDictionary());
            EXPECT_EQ(*now->asDictionary(), (PrefValue::Dictionary{{"written", PrefValue(true)}}));
        } else {
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
            EXPECT_EQ(Preferences::setPersistentDomain(name, {{"written", PrefValue(true)}}),
                      row.outcome == failsOnDisk);
            Preferences::flush();
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
            EXPECT_EQ(bad.boolean("written"),
                      row.outcome == failsOnDisk ? std::optional(true) : std::nullopt);
            ASSERT_FALSE(reports.empty());
            EXPECT_NE(reports.back().find(row.writeError), std::string::npos) << reports.back();
        }
    }
    EXPECT_EQ(good.text("kept"), "yes");
    EXPECT_TRUE(temporaryFiles(folder).empty());
}

TEST_F(PreferencesTest, TextThatIsNotUtf8IsRefusedAndNothingStoredIsLost) {
    Preferences prefs = Preferences::domain("com.x");
    ASSERT_TRUE(prefs.set("other", PrefValue(7)));
    ASSERT_TRUE(prefs.set("name", PrefValue("before")));
    std::string file = fileBytes(sim::preferencesFile("com.x"));
    for (std::string bad : {std::string("\xe9t\xe9"), std::string("caf\xe9"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        reports.clear();
        EXPECT_FALSE(prefs.set("name", PrefValue(bad)));
        EXPECT_FALSE(prefs.set(bad, PrefValue(1)));
        EXPECT_FALSE(prefs.set("list", PrefValue(PrefValue::List{PrefValue(bad)})));
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_NE(reports.front().find("not valid UTF-8"), std::string::npos) << reports.front();
        EXPECT_EQ(prefs.text("name"), "before");
        EXPECT_EQ(fileBytes(sim::preferencesFile("com.x")), file);
    }

    auto tool = defaults({"write", "com.x", "name", "-string", "\xe9t\xe9"});
    EXPECT_NE(tool.exitCode, 0);
    EXPECT_NE(tool.err.find("not valid UTF-8"), std::string::npos) << tool.err;
    EXPECT_EQ(defaults({"write", "com.x", "third", "-string", "caf\xc3\xa9"}).exitCode, 0);
    prefs.synchronize();
    EXPECT_EQ(prefs.integer("other"), 7);
    EXPECT_EQ(prefs.text("name"), "before");
    EXPECT_EQ(prefs.text("third"), "caf\xc3\xa9");
}

// Writers killed at random points while writing: the file always parses and holds the old or
// the new value, and once a later write ran no temporary file is left.
TEST_F(PreferencesTest, KilledWritersLeaveOldOrNewAndTheNextWriteClearsTheirLeftovers) {
    const std::string domain = "com.corvalen.mac";
    Preferences prefs = Preferences::domain(domain);
    std::mt19937 random(10);
    int64_t written = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(Preferences::setPersistentDomain(domain, {{"counter", PrefValue(written)}}));
        pid_t pid = ::fork();
        if (pid == 0) {
            sim::setPreferencesFolder(folder, false);
            for (int64_t i = written + 1;; ++i) {
                PrefValue::List payload(200, PrefValue(std::to_string(i)));
                Preferences::setPersistentDomain(
                    domain, {{"counter", PrefValue(i)}, {"payload", PrefValue(payload)}});
            }
        }
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(200, 4000)(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        auto parsed = sim::decodePlist(fileBytes(sim::preferencesFile(domain)));
        ASSERT_TRUE(parsed && parsed->asDictionary());
        const auto& dict = *parsed->asDictionary();
        auto counter = dict.at("counter").asInt();
        ASSERT_TRUE(counter);
        EXPECT_GE(*counter, written);
        if (auto it = dict.find("payload"); it != dict.end()) {
            for (const auto& item : *it->second.asList())
                ASSERT_EQ(item, PrefValue(std::to_string(*counter)));
        }
        written = *counter;
        prefs.synchronize();
        ASSERT_TRUE(prefs.set("round", PrefValue(round)));
        EXPECT_TRUE(temporaryFiles(folder).empty());
    }
}

// Whether process `pid` waits for a lock it asked of a file (the kernel lists it in /proc/locks).
bool preferencesTestWaitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string id = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(id) != std::string::npos)
            return true;
    return false;
}

// Whether every thread of process `pid` sleeps ('S' in /proc): none runs or has ended.
bool preferencesTestAllThreadsSleep(pid_t pid) {
    std::error_code ec;
    int threads = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
            return false;
        ++threads;
    }
    return threads > 0;
}

// Waits until the child `pid`, which ends while the test holds the preferences folder's lock,
// either has ended (the fault: its writes were not on disk yet) or sleeps whole while its writer
// waits for the lock, as an end that waits for the disk does. Answers whether it ended.
bool preferencesTestEndedWithTheLockHeld(pid_t pid, int& status) {
    bool ended = false;
    EXPECT_TRUE(cv::test::waitUntil(
        [&] {
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended || (preferencesTestWaitsForALock(pid) && preferencesTestAllThreadsSleep(pid));
        },
        60));
    return ended;
}

// While another process holds the folder's lock, a burst of writes to two domains returns at
// once (a later write replaces the one still waiting instead of queueing behind it), and the
// end of a process that wrote them waits for the disk: the files then hold the last values.
TEST_F(PreferencesTest, AWriteReplacesTheOneWaitingAndAnOrderlyEndFlushesIt) {
    const std::string first = "com.corvalen.burst-a", second = "com.corvalen.burst-b";
    struct Row {
        const char* how;
        std::function<void()> end;
    };
    // The runner's Quit, SIGTERM, SIGINT and --run-for all return from its main, which ends
    // through the same exit handlers.
    const Row rows[] = {
        {"exit", [] { std::exit(0); }},
        {"exit from another thread", [] { std::thread([] { std::exit(0); }).join(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        int lockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lockFd, 0);
        ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            forkedChild = true;
            // The lock belongs to the parent's open file; the child's writer must wait for it.
            ::close(lockFd);
            ::close(ready[0]);
            ::alarm(60);
            sim::setPreferencesFolder(folder, false);
            Preferences a = Preferences::domain(first), b = Preferences::domain(second);
            for (int i = 1; i <= 2000; ++i) {
                a.set("counter", PrefValue(i));
                b.set("counter", PrefValue(-i));
            }
            const char done = 1;
            if (::write(ready[1], &done, 1) != 1)
                ::_exit(2);
            row.end();
        }
        ASSERT_GT(pid, 0);
        ::close(ready[1]);
        char done = 0;
        // A burst that waited for the disk would never get here while the lock is held.
        EXPECT_EQ(::read(ready[0], &done, 1), 1);
        ::close(ready[0]);
        int status = 0;
        const bool ended = preferencesTestEndedWithTheLockHeld(pid, status);
        EXPECT_FALSE(ended) << "the process ended before its writes were on disk";
        ::close(lockFd);
        if (!ended)
            ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (const auto& [domain, last] : {std::pair{first, 2000}, std::pair{second, -2000}}) {
            auto onDisk = sim::decodePlist(fileBytes(sim::preferencesFile(domain)));
            ASSERT_TRUE(onDisk && onDisk->asDictionary()) << domain;
            EXPECT_EQ(onDisk->asDictionary()->at("counter"), PrefValue(last)) << domain;
        }
        std::filesystem::remove(sim::preferencesFile(first));
        std::filesystem::remove(sim::preferencesFile(second));
    }
}

// The defaults tool ends only once its write is on disk: while another process holds the
// folder's lock, the tool's writer waits for it and the tool with it; it ends after the lock is
// let go, and the file then holds the value.
TEST_F(PreferencesTest, TheDefaultsToolEndsOnlyOnceItsWriteIsOnDisk) {
    const std::string domain = "com.corvalen.tool-end";
    int lockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("CORVALEN_HOME", home.c_str(), 1);
        std::string tool = std::string(CORVALEN_TOOLS_DIR) + "/defaults";
        std::vector<std::string> args{tool, "write", domain, "counter", "-int", "7"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = preferencesTestEndedWithTheLockHeld(pid, status);
    EXPECT_FALSE(ended) << "the tool ended before its write was on disk";
    ::close(lockFd);
    if (!ended)
        ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto onDisk = sim::decodePlist(fileBytes(sim::preferencesFile(domain)));
    ASSERT_TRUE(onDisk && onDisk->asDictionary());
    EXPECT_EQ(onDisk->asDictionary()->at("counter"), PrefValue(int64_t{7}));
}

// A file at the cap is read; one byte over it is not read, is reported with its size, and is
// never replaced.
// A file over the cap is not read: it is set aside whole, and the domain starts from its defaults.
TEST_F(PreferencesTest, AFileOverTheCapIsSetAsideUnread) {
    constexpr size_t cap = size_t{4} << 20;
    auto fileOfSize = [](size_t size) {
        std::string padding(size, 'x');
        auto encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
        const size_t overhead = encoded.size() - size;
        padding.resize(size - overhead);
        encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
        EXPECT_EQ(encoded.size(), size);
        return encoded;
    };
    struct Row {
        const char* domain;
        size_t size;
        bool readable;
    };
    const Row rows[] = {{"com.corvalen.at-cap", cap, true}, {"com.corvalen.over-cap", cap + 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.domain);
        const auto path = sim::preferencesFile(row.domain);
        const std::string bytes = fileOfSize(row.size);
        writeBytes(path, bytes);
        reports.clear();
        Preferences prefs = Preferences::domain(row.domain);
        EXPECT_EQ(prefs.contains("pad"), row.readable);
        EXPECT_TRUE(prefs.set("added", PrefValue(true)));
        Preferences::flush();
        if (row.readable) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports.front().find(path.string()), std::string::npos) << reports.front();
        EXPECT_NE(reports.front().find(std::to_string(row.size)), std::string::npos) << reports.front();
        EXPECT_EQ(fileBytes(path.string() + ".damaged"), bytes);
        EXPECT_EQ(Preferences::persistentDomain(row.domain),
                  (PrefValue::Dictionary{{"added", PrefValue(true)}}));
    }
}

}  // namespace
