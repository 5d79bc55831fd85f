// The address bar's path handling: normalising what the user typed or pasted, splitting it into
// a folder and the start of a name, the suggestions offered and the completion of a chosen one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "main/finder/AddressBarPath.h"
#include "platform/sim/SimHome.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using namespace AddressBarPath;

constexpr const char* home = "/Users/me";

TEST(AddressBarPath, NormaliseTable) {
    struct Row {
        const char* typed;
        const char* expected;
    };
    const Row rows[] = {
        {"  /Users/me/Documents \n", "/Users/me/Documents"},
        {"'/Users/me/My Files'", "/Users/me/My Files"},
        {"\"/Users/me/My Files\"", "/Users/me/My Files"},
        {"'/Users/me/x\"", "'/Users/me/x\""},  // quotes that do not match stay
        {"file:///Users/me/My%20Files", "/Users/me/My Files"},
        {"FILE://localhost/Users/me/a%2Fb", "/Users/me/a/b"},
        {"file:///Users/me/My%20Files/", "/Users/me/My Files/"},
        {"file:///Users/me/My Files", "file:///Users/me/My Files"},  // a URL holds no spaces
        {"file://server/share", "file://server/share"},              // another host is no file path
        {"/Users/me/My\\ Files", "/Users/me/My Files"},
        {"~", "/Users/me"},
        {"~/Documents", "/Users/me/Documents"},
        {"~other/Documents", "~other/Documents"},
        {"/Users/me/Documents/", "/Users/me/Documents/"},
        {"/Users/me/Documents/ \t", "/Users/me/Documents/"},
        {"'/Users/me/Documents/'", "/Users/me/Documents"},  // only a "/" typed last survives
        {"~/", "/Users/me/"},
        {"/", "/"},
        {"Documents", "Documents"},
        {"", ""},
        {"C:\\Windows", "C:\\Windows"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(normalise(row.typed, home), row.expected) << row.typed;
}

TEST(AddressBarPath, SplitTypedTable) {
    struct Row {
        const char* typed;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Row rows[] = {
        {"/Users/me/Do", std::pair<std::string, std::string>{"/Users/me", "Do"}},
        {"/Users/me/", std::pair<std::string, std::string>{"/Users/me/", ""}},
        {"/Us", std::pair<std::string, std::string>{"/", "Us"}},
        {"/", std::pair<std::string, std::string>{"/", ""}},
        {"~/Dow", std::pair<std::string, std::string>{"/Users/me", "Dow"}},
        {"'~/My Do'", std::pair<std::string, std::string>{"/Users/me", "My Do"}},
        {"Documents", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(splitTyped(row.typed, home), row.expected) << row.typed;
}

TEST(AddressBarPath, WindowsAndNetworkPaths) {
    EXPECT_TRUE(isWindowsDrivePath("C:\\Windows"));
    EXPECT_TRUE(isWindowsDrivePath("d:\\"));
    EXPECT_FALSE(isWindowsDrivePath("C:/Windows"));
    EXPECT_FALSE(isWindowsDrivePath("/C:\\"));
    EXPECT_EQ(networkURL("\\\\server\\share"), "smb://server/share");
    EXPECT_EQ(networkURL("\\\\server\\My Share\\50%"), "smb://server/My%20Share/50%25");
    EXPECT_EQ(networkURL("\\\\"), std::nullopt);
    EXPECT_EQ(networkURL("\\server"), std::nullopt);
}

class SuggestionFolder : public ::testing::Test {
  protected:
    SuggestionFolder() {
        folder = tempHome.root() / "Listing";
        for (const char* name :
             {"Documents", "Documents Old", "downloads", "Docs.txt", "Dozen", ".DocHidden", "Report 10",
              "Report 2", "Report 1.txt", "Reports", "Dolphin", "Dome", "Door"})
            if (std::string(name).find('.') == std::string::npos || name[0] == '.')
                fs::create_directories(folder / name);
            else
                std::ofstream(folder / name) << "x";
        std::ofstream(folder / "doodle") << "x";
    }

    std::vector<std::string> offered(std::string_view prefix) {
        return suggestions(folder.string(), prefix, comparer);
    }

    mac::sim::TemporaryHome tempHome;
    fs::path folder;
    mac::NameOrder comparer{"en_US"};
};

TEST_F(SuggestionFolder, OffersAtMostSixFoldersFirstInNaturalOrder) {
    // Folders first (Dolphin, Dome, Door, Documents, Documents Old, Dozen would be seven with
    // "downloads"), hidden names never, in the natural order, any case.
    EXPECT_EQ(offered("do"), (std::vector<std::string>{"Documents", "Documents Old", "Dolphin", "Dome",
                                                       "Door", "downloads"}));
    EXPECT_EQ(offered("Report"),
              (std::vector<std::string>{"Report 2", "Report 10", "Reports", "Report 1.txt"}));
}

// The list is in the file manager's order of names: an accented name among the plain ones, case
// aside, numbers by value.
TEST_F(SuggestionFolder, SuggestionsFollowTheOrderOfNames) {
    for (const char* name : {"Eve 10", "eve 9", "\u00E9t\u00E9", "Eagle", "Ezra"})
        std::ofstream(folder / name) << "x";
    EXPECT_EQ(offered("e"), (std::vector<std::string>{"Eagle", "\u00E9t\u00E9", "eve 9", "Eve 10", "Ezra"}));
}

TEST_F(SuggestionFolder, TheNameTypedInFullAndEmptyPrefixesOfferNothingMore) {
    EXPECT_EQ(offered("documents"), (std::vector<std::string>{"Documents Old"}));
    EXPECT_TRUE(offered("").empty());
    EXPECT_TRUE(offered(".Doc").empty());
    EXPECT_TRUE(offered("zz").empty());
    EXPECT_TRUE(suggestions((folder / "missing").string(), "a", comparer).empty());
}

// Names on disk may be decomposed; what the user types is usually composed.
TEST_F(SuggestionFolder, ComposedAndDecomposedNamesMatchAsText) {
    std::ofstream(folder / "Re\u0301sume\u0301.txt") << "x";
    std::ofstream(folder / "\u00C9t\u00E9.txt") << "x";
    EXPECT_EQ(offered("R\u00E9s"), (std::vector<std::string>{"Re\u0301sume\u0301.txt"}));
    // Accents aside, as the user's locale matches: "Ré" offers the reports too.
    const auto re = offered("R\u00E9");
    EXPECT_NE(std::find(re.begin(), re.end(), "Re\u0301sume\u0301.txt"), re.end());
    EXPECT_EQ(offered("re\u0301s"), (std::vector<std::string>{"Re\u0301sume\u0301.txt"}));
    EXPECT_EQ(offered("ete"), (std::vector<std::string>{"\u00C9t\u00E9.txt"}));
}

TEST_F(SuggestionFolder, CompletionAddsASlashAfterAFolderOnly) {
    const std::string typed = (folder / "Do").string();
    EXPECT_EQ(completed(typed, "Dome", home), (folder / "Dome").string() + "/");
    EXPECT_EQ(completed(typed, "Docs.txt", home), (folder / "Docs.txt").string());
    EXPECT_EQ(completed("Documents", "Dome", home), "Documents");
}

}  // namespace
}  // namespace cv
