/*
 * Lists the launch agents and daemons found in the user's and the system's folders, with one item
 * per application. `list` walks the folders, has `parse` read each property list, merges the items
 * that belong to one application and sorts them by name. `parse` relies on `startupJobOf` for the
 * job's own fields, as `readJob` does for bytes in memory, then looks up the application, its
 * name, icon and publisher. A file that yields no job is left out and does not stop the listing.
 * `impact` stands apart and rates figures that the caller has measured.
 */
#include "main/taskmanager/StartupItems.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/CodeSigning.h"
#include "platform/FileLocations.h"
#include "platform/PropertyList.h"
#include "platform/TextCompare.h"
#include "platform/Workspace.h"

namespace cv {

namespace fs = std::filesystem;

// The result keeps this item's name, icon, publisher and path, and takes only the count and the
// program from `other`, which should therefore be an item not yet merged. `programs` stays empty
// for a single job; the first merge seeds it with this item's own program, so three merged jobs
// list three programs.
StartupItem StartupItem::adding(const StartupItem& other) const {
    StartupItem out = *this;
    out.count += other.count;
    if (out.programs.empty())
        out.programs = {program};
    out.programs.push_back(other.program);
    return out;
}

namespace StartupItems {

namespace {

// The application a job belongs to: a named installed application first, else the outermost
// bundle its program lies in.
std::optional<std::string> appPathFor(const StartupJob& job) {
    // The first identifier that leads to an installed application wins; those after it are not
    // looked up.
    for (const auto& identifier : job.bundleIdentifiers)
        if (auto path = mac::Workspace::urlForApplication(identifier))
            return path;
    if (auto at = job.program.find(".app/"); at != std::string::npos)
        return job.program.substr(0, at) + ".app";
    if (job.program.ends_with(".app"))
        return job.program;
    return std::nullopt;
}

// What a job's property list says; nothing when it is no job to list.
std::optional<StartupJob> startupJobOf(const mac::PrefValue& value) {
    const auto* job = value.asDictionary();
    if (!job)
        return std::nullopt;
    auto labelIt = job->find("Label");
    if (labelIt == job->end() || !labelIt->second.asText())
        return std::nullopt;
    StartupJob out;
    out.label = *labelIt->second.asText();
    if (out.label.starts_with("com.apple."))
        return std::nullopt;
    // "Program" takes precedence. If it is missing or not text, the first of "ProgramArguments" is
    // used.
    if (auto it = job->find("Program"); it != job->end() && it->second.asText()) {
        out.program = *it->second.asText();
    } else if (auto args = job->find("ProgramArguments"); args != job->end() && args->second.asList()) {
        const auto& list = *args->second.asList();
        // One argument that is not text disqualifies the whole list. The job is still returned,
        // with an empty program.
        const bool allText = std::all_of(list.begin(), list.end(), [](const auto& v) { return v.asText(); });
        if (!list.empty() && allText)
            out.program = *list.front().asText();
    }
    // The key may hold a single text or a list. Entries of a list that are not text are passed
    // over.
    if (auto it = job->find("AssociatedBundleIdentifiers"); it != job->end()) {
        if (const std::string* one = it->second.asText())
            out.bundleIdentifiers.push_back(*one);
        else if (const auto* many = it->second.asList())
            for (const auto& entry : *many)
                if (const std::string* text = entry.asText())
                    out.bundleIdentifiers.push_back(*text);
    }
    return out;
}

std::string withoutAppExtension(std::string name) {
    // Removes the extension wherever it occurs, not only at the end: "Foo.app Helper.app" becomes
    // "Foo Helper".
    for (size_t at; (at = name.find(".app")) != std::string::npos;)
        name.erase(at, 4);
    return name;
}

}  // namespace

// `impactFrom` compares against these same texts, so a changed wording also changes what it
// accepts.
std::string_view rawValue(Impact impact) {
    switch (impact) {
        case Impact::high:
            return "High";
        case Impact::medium:
            return "Medium";
        case Impact::low:
            return "Low";
        case Impact::notRunning:
            return "Not running";
    }
    return "";
}

// The text must match exactly, including case: "high" gives nothing.
std::optional<Impact> impactFrom(std::string_view raw) {
    for (Impact i : {Impact::high, Impact::medium, Impact::low, Impact::notRunning})
        if (rawValue(i) == raw)
            return i;
    return std::nullopt;
}

std::vector<StartupItem> list() {
    // The order is a ranking: when a label occurs in more than one folder, the earliest folder
    // here wins.
    const std::vector<std::pair<fs::path, bool>> folders = {
        {mac::FileLocations::launchAgents(), false},
        {mac::FileLocations::systemLaunchAgents(), true},
        {mac::FileLocations::systemLaunchDaemons(), true},
    };
    std::set<std::string> labels;
    std::vector<StartupItem> kept;
    for (const auto& [folder, forAllUsers] : folders) {
        std::vector<std::string> names;
        std::error_code error;
        // The error-code forms do not throw on file system errors. A missing or unreadable folder
        // ends the loop at once, and a failure midway keeps the names read so far.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        // Directory order is unspecified. Sorting makes it predictable which of two files with the
        // same label is kept.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!name.ends_with(".plist"))
                continue;
            auto item = parse((folder / name).string(), forAllUsers);
            // The label is recorded only once the file has parsed, so a broken file does not block
            // a later one with the same label.
            if (!item || !labels.insert(item->label).second)
                continue;
            kept.push_back(std::move(*item));
        }
    }

    // `byKey` orders by key, so `keys` remembers the order in which applications were first met.
    // The stable sort at the end falls back on that order for equal names.
    std::vector<std::string> keys;
    std::map<std::string, StartupItem> byKey;
    for (auto& item : kept) {
        // The key is copied out here because the item itself may be moved away below.
        const std::string key = item.appPath.value_or(item.label);
        if (auto it = byKey.find(key); it != byKey.end()) {
            it->second = it->second.adding(item);
        } else {
            keys.push_back(key);
            byKey.emplace(key, std::move(item));
        }
    }
    std::vector<StartupItem> out;
    out.reserve(keys.size());
    for (const auto& key : keys)
        out.push_back(std::move(byKey.at(key)));
    const mac::TextComparer comparer(mac::CompareOption::caseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const StartupItem& a, const StartupItem& b) {
        return comparer.compare(a.name, b.name) < 0;
    });
    return out;
}

std::optional<StartupJob> readJob(std::string_view bytes) {
    const auto value = mac::PropertyList::decode(bytes);
    return value ? startupJobOf(*value) : std::nullopt;
}

std::optional<StartupItem> parse(const std::string& path, bool forAllUsers) {
    const auto value = mac::PropertyList::readFile(path, maxJobFileBytes);
    const auto job = value ? startupJobOf(*value) : std::nullopt;
    if (!job)
        return std::nullopt;
    StartupItem item;
    item.label = job->label;
    item.program = job->program;
    item.appPath = appPathFor(*job);
    if (item.appPath) {
        item.name = withoutAppExtension(mac::Workspace::displayName(*item.appPath));
        item.icon = mac::Workspace::iconForFile(*item.appPath);
    } else {
        item.name = readableName(job->label);
    }
    // The application's signature is preferred to the program's. With no path at all, or no
    // certificate, the publisher reads "Unknown".
    item.publisher = publisher(item.appPath.value_or(job->program)).value_or("Unknown");
    item.forAllUsers = forAllUsers;
    item.plistPath = path;
    return item;
}

// Turns a reverse-domain label into words, dropping the first piece when there are at least three:
// "com.example.updater" becomes "Example Updater", while "foo.bar" keeps both and becomes "Foo
// Bar".
std::string readableName(std::string_view label) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= label.size()) {
        size_t dot = label.find('.', start);
        if (dot == std::string_view::npos)
            dot = label.size();
        // Empty pieces from leading, trailing or doubled dots are skipped, which guarantees that
        // `piece[0]` exists below.
        if (dot > start)
            pieces.emplace_back(label.substr(start, dot - start));
        start = dot + 1;
    }
    if (pieces.size() >= 3)
        pieces.erase(pieces.begin());
    std::string out;
    for (auto& piece : pieces) {
        piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
        if (!out.empty())
            out += ' ';
        out += piece;
    }
    return out;
}

std::optional<std::string> publisher(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    auto chain = mac::CodeSigning::certificateSummaries(path);
    if (!chain || chain->empty())
        return std::nullopt;
    return cleanPublisher(chain->front());
}

// Leaves the bare name: "Developer ID Application: Example Ltd (ABCDE12345)" becomes "Example
// Ltd". The last " (" is the one cut, so "Example (UK) Ltd (ABCDE12345)" keeps its inner brackets.
std::string cleanPublisher(std::string name) {
    for (std::string_view prefix :
         {"Developer ID Application: ", "Apple Development: ", "Apple Distribution: ", "Mac Developer: "})
        if (name.starts_with(prefix))
            name.erase(0, prefix.size());
    if (auto at = name.rfind(" ("); at != std::string::npos && name.ends_with(")"))
        name.erase(at);
    return name;
}

// Either figure alone is enough to raise the level, and the limits themselves belong to the lower
// one: 300,000,000 bytes at 0 % CPU is medium, one byte more is high.
Impact impact(uint64_t memory, double cpu, bool running) {
    if (!running)
        return Impact::notRunning;
    if (memory > 300'000'000 || cpu > 5.0)
        return Impact::high;
    if (memory > 80'000'000 || cpu > 1.0)
        return Impact::medium;
    return Impact::low;
}

}  // namespace StartupItems

}  // namespace cv
