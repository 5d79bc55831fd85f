#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace cv {
namespace {

// The folders of main/ form layers: a folder includes only folders below it, so no two folders
// include each other, directly or around a loop. This reads every `#include "main/..."` line in
// main/ and names each include that closes a loop, with the files that make it.

// For each pair of folders (from, to), the files of `from` that include a header of `to`.
using FolderLayersEdges = std::map<std::pair<std::string, std::string>, std::set<std::string>>;

FolderLayersEdges folderLayersReadMain(const std::filesystem::path& main) {
    static const std::regex includeLine(R"(^\s*#\s*include\s*"main/([A-Za-z0-9_]+)/)");
    FolderLayersEdges edges;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(main)) {
        if (!entry.is_regular_file())
            continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        const std::filesystem::path relative = std::filesystem::relative(entry.path(), main);
        const std::string from = relative.begin()->string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, includeLine))
                continue;
            const std::string to = match[1].str();
            if (to != from)
                edges[{from, to}].insert("main/" + relative.generic_string());
        }
    }
    return edges;
}

// The includes that lie on a loop: from → to where `to` reaches `from` again.
std::set<std::pair<std::string, std::string>> folderLayersLoops(const FolderLayersEdges& edges) {
    std::map<std::string, std::set<std::string>> next;
    for (const auto& [pair, files] : edges)
        next[pair.first].insert(pair.second);
    auto reaches = [&](const std::string& start, const std::string& goal) {
        std::set<std::string> seen{start};
        std::vector<std::string> todo{start};
        while (!todo.empty()) {
            const std::string folder = todo.back();
            todo.pop_back();
            if (folder == goal)
                return true;
            for (const auto& to : next[folder])
                if (seen.insert(to).second)
                    todo.push_back(to);
        }
        return false;
    };
    std::set<std::pair<std::string, std::string>> loops;
    for (const auto& [pair, files] : edges)
        if (reaches(pair.second, pair.first))
            loops.insert(pair);
    return loops;
}

// The feature subsystems stand side by side: none includes another, except through what a lower
// folder defines. What remains is listed here, each with its reason; the list only shrinks.
const std::set<std::string> folderLayersFeatures = {"switcher",    "placement",  "finder",
                                                    "taskmanager", "onboarding", "settings"};

struct FolderLayersAllowed {
    const char* from;
    const char* to;
    const char* reason;
};

// Empty: every feature folder now reaches the others only through what a lower folder defines.
const std::vector<FolderLayersAllowed> folderLayersAllowed = {};

// The includes between two feature folders that `allowed` does not list.
std::set<std::pair<std::string, std::string>> folderLayersUnlisted(
    const FolderLayersEdges& edges, const std::set<std::string>& features,
    const std::set<std::pair<std::string, std::string>>& allowed) {
    std::set<std::pair<std::string, std::string>> unlisted;
    for (const auto& [pair, files] : edges)
        if (features.contains(pair.first) && features.contains(pair.second) && !allowed.contains(pair))
            unlisted.insert(pair);
    return unlisted;
}

std::set<std::pair<std::string, std::string>> folderLayersAllowedPairs() {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& allowed : folderLayersAllowed)
        pairs.insert({allowed.from, allowed.to});
    return pairs;
}

TEST(FolderLayers, FindsEveryIncludeThatClosesALoop) {
    auto edgesOf = [](std::vector<std::pair<std::string, std::string>> pairs) {
        FolderLayersEdges edges;
        for (const auto& pair : pairs)
            edges[pair].insert("main/" + pair.first + "/A.cpp");
        return edges;
    };
    using Pairs = std::set<std::pair<std::string, std::string>>;
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edges;
        Pairs loops;
    } rows[] = {
        {"layers", {{"app", "settings"}, {"settings", "blocks"}, {"blocks", "core"}, {"app", "core"}}, {}},
        {"two folders",
         {{"settings", "onboarding"}, {"onboarding", "settings"}, {"settings", "core"}},
         {{"settings", "onboarding"}, {"onboarding", "settings"}}},
        {"around a loop",
         {{"app", "selftest"}, {"selftest", "switcher"}, {"switcher", "app"}, {"app", "core"}},
         {{"app", "selftest"}, {"selftest", "switcher"}, {"switcher", "app"}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folderLayersLoops(edgesOf(row.edges)), row.loops) << row.what;
}

TEST(FolderLayers, MainFoldersIncludeOnlyFoldersBelowThem) {
    const FolderLayersEdges edges = folderLayersReadMain(std::filesystem::path(CORVALEN_SOURCE_DIR) / "main");
    ASSERT_FALSE(edges.empty());
    const auto loops = folderLayersLoops(edges);
    for (const auto& pair : loops) {
        std::ostringstream files;
        for (const auto& file : edges.at(pair))
            files << "\n    " << file;
        ADD_FAILURE() << "main/" << pair.first << " includes main/" << pair.second << ", which includes main/"
                      << pair.first << " again (directly or around a loop), in:" << files.str();
    }
}

TEST(FolderLayers, FindsFeatureIncludesOffTheList) {
    FolderLayersEdges edges;
    for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
             {"settings", "finder"}, {"onboarding", "switcher"}, {"app", "finder"}, {"finder", "windows"}})
        edges[pair].insert("main/" + pair.first + "/A.cpp");
    using Pairs = std::set<std::pair<std::string, std::string>>;
    const std::set<std::string> features = {"settings", "finder", "onboarding", "switcher"};
    EXPECT_EQ(folderLayersUnlisted(edges, features, {{"settings", "finder"}}),
              (Pairs{{"onboarding", "switcher"}}));
    EXPECT_EQ(folderLayersUnlisted(edges, features, {}),
              (Pairs{{"settings", "finder"}, {"onboarding", "switcher"}}));
}

TEST(FolderLayers, FeatureFoldersIncludeNoOtherFeatureOffTheList) {
    const FolderLayersEdges edges = folderLayersReadMain(std::filesystem::path(CORVALEN_SOURCE_DIR) / "main");
    ASSERT_FALSE(edges.empty());
    const auto allowed = folderLayersAllowedPairs();
    for (const auto& pair : folderLayersUnlisted(edges, folderLayersFeatures, allowed)) {
        std::ostringstream files;
        for (const auto& file : edges.at(pair))
            files << "\n    " << file;
        ADD_FAILURE()
            << "main/" << pair.first << " includes main/" << pair.second
            << ", another feature folder; use a piece in a lower folder or an interface the owner fills, in:"
            << files.str();
    }
    // An exception no longer used leaves the list, so the list shows only what remains.
    for (const auto& entry : folderLayersAllowed)
        EXPECT_TRUE(edges.contains({entry.from, entry.to}))
            << "main/" << entry.from << " no longer includes main/" << entry.to
            << ": remove it from the allowed list (" << entry.reason << ")";
}

}  // namespace
}  // namespace cv
