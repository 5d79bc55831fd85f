// The defaults stand-in, run as a program on the test's home folder, against the same files the
// running process reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Preferences.h"
#include "tests/platform/PreferencesTestSupport.h"

using namespace mac;

namespace {

class DefaultsToolTest : public test::PreferencesFixture {};

// Each row is written by the tool in a process of its own and read back here, so the check covers
// the file format between the two as well as the parsing of the arguments.
TEST_F(DefaultsToolTest, WritesEachTypeThatTheProcessReadsBackTyped) {
    struct Row {
        std::vector<std::string> value;
        PrefValue expected;
    };
    // A bare value and -string both give strings, so "1" does not turn into a number. 01:00 at
    // +0100 is midnight UTC, which is 1,798,761,600 seconds after 1970 began. Hex digits pair up
    // into bytes. In an array or dictionary a type flag covers just the value after it, so
    // "com.example.game" stays a string while "2" becomes an integer, and "name" takes the plain
    // string "x".
    std::vector<Row> rows = {
        {{"-bool", "YES"}, PrefValue(true)},
        {{"-boolean", "false"}, PrefValue(false)},
        {{"-int", "-42"}, PrefValue(-42)},
        {{"-float", "1.5"}, PrefValue(1.5)},
        {{"-string", "1"}, PrefValue("1")},
        {{"plain words"}, PrefValue("plain words")},
        {{"-date", "2027-01-01 01:00:00 +0100"}, PrefValue(Date{1'798'761'600})},
        {{"-data", "00ff"}, PrefValue(PrefValue::Bytes{0, 0xff})},
        {{"-array", "com.example.game", "-int", "2"},
         PrefValue(PrefValue::List{PrefValue("com.example.game"), PrefValue(2)})},
        {{"-dict", "on", "-bool", "true", "name", "x"},
         PrefValue(PrefValue::Dictionary{{"on", PrefValue(true)}, {"name", PrefValue("x")}})},
    };
    Preferences prefs = Preferences::domain("com.example.tool");
    int n = 0;
    for (const auto& row : rows) {
        // A new key for each row keeps a value left by an earlier row from passing for this one.
        std::string key = "key" + std::to_string(n++);
        std::vector<std::string> args = {"write", "com.example.tool", key};
        args.insert(args.end(), row.value.begin(), row.value.end());
        auto result = defaults(args);
        ASSERT_EQ(result.exitCode, 0) << key << ": " << result.err;
        // The preferences object was opened before the tool ran, so it has to take in the file's
        // new state before the value is compared.
        prefs.synchronize();
        EXPECT_EQ(prefs.value(key), row.expected) << key;
    }
}

TEST_F(DefaultsToolTest, ReadsWhatTheProcessWrote) {
    Preferences prefs = Preferences::domain("com.apple.dock");
    ASSERT_TRUE(prefs.set("autohide", PrefValue(true)));
    ASSERT_TRUE(prefs.set("orientation", PrefValue("left side")));
    ASSERT_TRUE(prefs.set("tilesize", PrefValue(int64_t{48})));
    ASSERT_TRUE(prefs.set("since", PrefValue(Date{1'798'761'600})));
    ASSERT_TRUE(prefs.set("apps", PrefValue(PrefValue::List{PrefValue("a b"), PrefValue(false)})));
    struct Row {
        std::string key, out;
    };
    // Booleans print as 1 and 0, and dates print in UTC. A string with a space is bare when it is
    // the whole answer, but quoted inside a list, where the quotes show where it ends.
    std::vector<Row> rows = {
        {"autohide", "1\n"},
        {"orientation", "left side\n"},
        {"tilesize", "48\n"},
        {"since", "2027-01-01 00:00:00 +0000\n"},
        {"apps", "(\n    \"a b\",\n    0\n)\n"},
    };
    for (const auto& row : rows) {
        auto result = defaults({"read", "com.apple.dock", row.key});
        EXPECT_EQ(result.exitCode, 0) << row.key;
        EXPECT_EQ(result.out, row.out) << row.key;
    }
    auto whole = defaults({"read", "com.apple.dock"});
    EXPECT_EQ(whole.exitCode, 0);
    // Without a key the whole domain prints as a dictionary: four spaces of indent, quotes around
    // the text with a space, and a closing semicolon. One entry is searched for, so the test does
    // not depend on the order of the keys.
    EXPECT_NE(whole.out.find("    orientation = \"left side\";\n"), std::string::npos) << whole.out;
}

TEST_F(DefaultsToolTest, FailuresExitNonZeroWithTheUsualMessageAndChangeNothing) {
    ASSERT_TRUE(Preferences::domain("com.example.kept").set("count", PrefValue(3)));
    // Taken after the value is stored, so that the comparison at the end covers the failing
    // commands alone.
    std::string before = fileBytes(sim::preferencesFile("com.example.kept"));
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // A missing key gives the same message whether or not its domain exists; without a key the
    // message names the domain. "3x" must be refused whole, not read as 3, and "-array -int" has a
    // type with no value after it. "../escape" is a domain name that would lead out of the
    // preferences folder.
    std::vector<Row> rows = {
        {{"read", "com.example.kept", "nope"},
         "The domain/default pair of (com.example.kept, nope) does not exist"},
        {{"read", "com.example.none", "nope"},
         "The domain/default pair of (com.example.none, nope) does not exist"},
        {{"read", "com.example.none"}, "Domain com.example.none does not exist"},
        {{"delete", "com.example.kept", "nope"},
         "The domain/default pair of (com.example.kept, nope) does not exist"},
        {{"delete", "com.example.none"}, "Domain (com.example.none) not found."},
        {{"write", "com.example.kept", "count", "-int", "3x"}, "is not valid"},
        {{"write", "com.example.kept", "count", "-bool", "maybe"}, "is not valid"},
        {{"write", "com.example.kept", "count", "-array", "-int"}, "not valid"},
        {{"write", "../escape", "count", "1"}, "Cannot write"},
        {{"write", "com.example.kept", "count"}, "Syntax"},
        {{"frobnicate"}, "Syntax"},
    };
    for (const auto& row : rows) {
        auto result = defaults(row.args);
        EXPECT_EQ(result.exitCode, 1) << row.args[0];
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(fileBytes(sim::preferencesFile("com.example.kept")), before);
    // Reading from or deleting in an unknown domain must not create its file.
    EXPECT_FALSE(std::filesystem::exists(sim::preferencesFile("com.example.none")));
}

TEST_F(DefaultsToolTest, GlobalDomainGoesByItsNamesAndDeleteRemovesTheDomain) {
    // The three names stand for one domain. Each round deletes the key it wrote, so the next one
    // cannot pass on an old value.
    for (std::string name : {"NSGlobalDomain", "-g", "-globalDomain"}) {
        ASSERT_EQ(defaults({"write", name, "AppleShowAllExtensions", "-bool", "true"}).exitCode, 0);
        Preferences::global().synchronize();
        EXPECT_EQ(Preferences::global().boolean("AppleShowAllExtensions"), true);
        ASSERT_EQ(defaults({"delete", name, "AppleShowAllExtensions"}).exitCode, 0);
        Preferences::global().synchronize();
        EXPECT_FALSE(Preferences::global().contains("AppleShowAllExtensions"));
    }
    // Storing through the standard preferences creates the com.corvalen.mac domain, which gives
    // the delete without a key a whole file to remove.
    ASSERT_TRUE(Preferences::standard().set("altTab", PrefValue(true)));
    EXPECT_EQ(defaults({"delete", "com.corvalen.mac"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(sim::preferencesFile("com.corvalen.mac")));
}

}  // namespace
