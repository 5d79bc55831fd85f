/*
 * Runs the simulated command line tools as real programs and checks their output, their exit codes
 * and the files they leave behind. The fixture sets up a temporary home and offers helpers that
 * run a tool and split its output into lines. Tools share state only through files in that home,
 * so one run can be checked by the next or by reading the file here.
 */
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"

namespace fs = std::filesystem;

namespace {

using cv::test::fileText;

// Polls up to 1,000 times at 10 ms, about ten seconds, because the started program runs on its own
// and nothing here can wait for it. The last check decides the answer.
bool waitForFile(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

class MacToolsTest : public ::testing::Test {
  protected:
    // The time limit turns a tool that hangs into a failed run.
    static mac::ChildResult tool(const std::string& path, std::vector<std::string> arguments) {
        return mac::ChildProcess{.executable = path, .arguments = std::move(arguments), .timeLimit = 30}
            .run();
    }
    // A newline at the end adds no empty last line.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    // Declared first because the extension's path below is taken from it, and members are
    // initialized in the order of their declaration.
    mac::sim::TemporaryHome temp_;
    const std::string extension_ = temp_.home().extensionBundle().string();
    const std::string id_ = "com.corvalen.mac.FinderExtension";
};

}  // namespace

// The extension tool keeps registrations and elections in a registry the next run sees, and
// lists them in the form the application reads: a sign, the identifier and version, and with -v
// a tab followed by the path.
TEST_F(MacToolsTest, PluginkitRegistersElectsListsAndRemovesExtensions) {
    const std::string pk = "/usr/bin/pluginkit";
    EXPECT_EQ(tool(pk, {"-m", "-i", id_}).standardOutput.find(id_), std::string::npos);

    const fs::path copy =
        temp_.root() / "Downloads" / "Old Copy.app" / "Contents" / "PlugIns" / "Pellory.appex";
    // A second extension with the same identifier but another version and path, so that the
    // listings have to tell the two apart.
    ASSERT_TRUE(mac::sim::writeBundleInfo(
        copy, {{"CFBundleIdentifier", id_}, {"CFBundleShortVersionString", "0.9"}}));
    EXPECT_EQ(tool(pk, {"-a", extension_}).exitStatus, 0);
    EXPECT_EQ(tool(pk, {"-a", copy.string()}).exitStatus, 0);
    EXPECT_EQ(tool(pk, {"-a", extension_}).exitStatus, 0) << "adding twice keeps one registration";
    // Documents is a plain folder, not an extension bundle, so adding it must fail.
    EXPECT_NE(tool(pk, {"-a", (temp_.root() / "Documents").string()}).exitStatus, 0);

    // With no election made, the sign is a space; four more spaces follow before the identifier.
    // There are two lines although the first extension was added twice, and they come in the order
    // of registration.
    EXPECT_EQ(lines(tool(pk, {"-m", "-v", "-A", "-D", "-i", id_}).standardOutput),
              (std::vector<std::string>{" "
                                        "    " +
                                            id_ + "(" CORVALEN_VERSION ")\t" + extension_,
                                        " "
                                        "    " +
                                            id_ + "(0.9)\t" + copy.string()}));

    // The steps build on each other. Electing changes the sign to plus and ignoring changes it to
    // minus. Removing the first extension then brings the 0.9 copy to the front, and it also shows
    // the minus, so the election belongs to the identifier and not to one path.
    struct Step {
        std::vector<std::string> arguments;
        std::string firstLine;
    } steps[] = {
        {{"-e", "use", "-i", id_}, "+    " + id_ + "(" CORVALEN_VERSION ")"},
        {{"-e", "ignore", "-i", id_}, "-    " + id_ + "(" CORVALEN_VERSION ")"},
        {{"-r", extension_}, "-    " + id_ + "(0.9)"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(tool(pk, step.arguments).exitStatus, 0);
        EXPECT_EQ(lines(tool(pk, {"-m", "-i", id_}).standardOutput).front(), step.firstLine);
    }
    // Short flags may be joined, and the search here goes by extension point instead of
    // identifier. After the removal the copy is the first match.
    EXPECT_NE(
        lines(tool(pk, {"-mAvvv", "-p", "com.apple.FinderSync"}).standardOutput).front().find(copy.string()),
        std::string::npos);
    EXPECT_NE(tool(pk, {"-e", "maybe", "-i", id_}).exitStatus, 0);
}

TEST_F(MacToolsTest, TccutilRecordsResetsAndRevokes) {
    const mac::sim::PrivacyDatabase db(mac::sim::PrivacyDatabase::fileIn(temp_.home().system()));
    ASSERT_TRUE(db.set("Accessibility", "com.corvalen.mac", true));
    // A second application with the same permission shows that the reset touches only the one it
    // names.
    ASSERT_TRUE(db.set("Accessibility", "com.example.other", true));
    mac::ChildResult result = tool("/usr/bin/tccutil", {"reset", "Accessibility", "com.corvalen.mac"});
    EXPECT_FALSE(db.allowed("Accessibility", "com.corvalen.mac"));
    EXPECT_EQ(db.allowed("Accessibility", "com.example.other"), true);
    EXPECT_EQ(result.exitStatus, 0);
    // A reset succeeds and is recorded even where no permission was ever stored.
    EXPECT_EQ(tool("/usr/bin/tccutil", {"reset", "ScreenCapture", "com.corvalen.mac"}).exitStatus, 0);
    EXPECT_NE(tool("/usr/bin/tccutil", {"forget"}).exitStatus, 0);
    // Holds the two resets in order, with nothing from the unknown command.
    EXPECT_EQ(fileText(temp_.home().system() / "tcc-resets.log"),
              "Accessibility\tcom.corvalen.mac\nScreenCapture\tcom.corvalen.mac\n");
}

// Opening the application bundle starts its executable, as the relaunch does through the shell
// with the bundle's path as the script's $0, also when that path holds spaces and quotes.
TEST_F(MacToolsTest, OpenStartsTheBundleAlsoThroughTheRelaunchShell) {
    // Spaces, both kinds of quotes and a command substitution: a shell would split or run parts of
    // this path if it were pasted into the script's text.
    const fs::path odd = temp_.root() / "Apps \"quoted\" 'and' $(x)" / "Corvalen.app";
    fs::create_directories(odd.parent_path());
    fs::copy(temp_.home().appBundle(), odd, fs::copy_options::recursive);
    const fs::path marker = temp_.root() / "started";
    // With sh -c, the first argument after the script becomes $0 and the next $1, so the replaced
    // executable writes "again" into the marker file.
    ASSERT_TRUE(mac::sim::setBundleExecutable(
        odd, "/bin/sh", {"-c", "printf '%s' \"$1\" > \"$0\"", marker.string(), "again"}));

    // Here the bundle's path is $0. In double quotes it stays one word, and the shell does not
    // evaluate its contents a second time.
    mac::ChildResult shell = tool("/bin/sh", {"-c", "sleep 1; /usr/bin/open \"$0\"", odd.string()});
    EXPECT_EQ(shell.exitStatus, 0) << shell.standardError;
    ASSERT_TRUE(waitForFile(marker));
    // The redirection creates the marker before printf fills it, so an existing file may still be
    // empty for a moment. This waits up to about one second for the text.
    for (int i = 0; i < 100 && fileText(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fileText(marker), "again");
    // Read before the rows below run the tool again, so the log holds just this one request, with
    // the odd path unchanged.
    EXPECT_EQ(fileText(temp_.home().session() / "open-requests.log"), "open\t" + odd.string() + "\n");

    // An existing folder and a settings address can be opened; a missing file, an unknown
    // identifier and an unknown application name cannot.
    struct Row {
        std::vector<std::string> arguments;
        bool succeeds;
    } rows[] = {
        {{(temp_.root() / "missing.txt").string()}, false},
        {{temp_.root().string() + "/Documents"}, true},
        {{"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"}, true},
        {{"-b", "com.example.none"}, false},
        {{"-a", "Nothing"}, false},
        {{temp_.home().appBundle().string()}, false},  // no executable laid out outside the runner
    };
    for (const auto& row : rows)
        EXPECT_EQ(tool("/usr/bin/open", row.arguments).succeeded(), row.succeeds) << row.arguments.back();
}

TEST_F(MacToolsTest, PostExplainsItselfAndSaysWhenNobodyListens) {
    const std::string post = std::string(CORVALEN_TOOLS_DIR) + "/post";
    mac::ChildResult help = tool(post, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.standardOutput.find("Usage: post NAME [TEXT]"), std::string::npos);
    mac::ChildResult lonely = tool(post, {"com.corvalen.mac.status"});
    // Having no listener is not an error for the exit code, so the only sign of it is the message
    // on standard error.
    EXPECT_EQ(lonely.exitStatus, 0);
    EXPECT_NE(lonely.standardError.find("no simulated Mac is listening"), std::string::npos)
        << lonely.standardError;
}
