/*
 * Stores permission decisions as text, one per line: service, bundle identifier and 0 or 1,
 * separated by tabs. Nothing is cached: a query reads the file again, and a change loads all
 * entries, edits the list and rewrites the whole file.
 */
#include "platform/sim/PrivacyDatabase.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace mac::sim {

std::filesystem::path PrivacyDatabase::fileIn(const std::filesystem::path& systemFolder) {
    return systemFolder / "privacy";
}

std::vector<PrivacyDatabase::Entry> PrivacyDatabase::load() const {
    std::vector<Entry> entries;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        std::string allowed;
        // The third read takes the rest of the line, so an extra field turns "1" into something
        // that is neither 0 nor 1 and the line is skipped. Skipped lines vanish from the file at
        // the next save.
        if (!std::getline(fields, e.service, '\t') || !std::getline(fields, e.bundleIdentifier, '\t') ||
            !std::getline(fields, allowed) || e.service.empty() || e.bundleIdentifier.empty() ||
            (allowed != "0" && allowed != "1"))
            continue;
        e.allowed = allowed == "1";
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<bool> PrivacyDatabase::allowed(const std::string& service,
                                             const std::string& bundleIdentifier) const {
    for (const Entry& e : load())
        if (e.service == service && e.bundleIdentifier == bundleIdentifier)
            return e.allowed;
    return std::nullopt;
}

bool PrivacyDatabase::set(const std::string& service, const std::string& bundleIdentifier,
                          bool allowed) const {
    // A tab or newline would break the line apart on the next load, and load skips empty fields.
    if (service.empty() || bundleIdentifier.empty() || service.find_first_of("\t\n") != std::string::npos ||
        bundleIdentifier.find_first_of("\t\n") != std::string::npos)
        return false;
    auto entries = load();
    // The old decision has to go first: a query returns the first match, so it would win over the
    // one appended.
    std::erase_if(entries, [&](const Entry& e) {
        return e.service == service && e.bundleIdentifier == bundleIdentifier;
    });
    entries.push_back({service, bundleIdentifier, allowed});
    return save(entries);
}

bool PrivacyDatabase::reset(const std::string& service, const std::string& bundleIdentifier) const {
    auto entries = load();
    std::erase_if(entries, [&](const Entry& e) {
        // "All" with an empty identifier matches every entry and leaves an empty file.
        return (service == "All" || e.service == service) &&
               (bundleIdentifier.empty() || e.bundleIdentifier == bundleIdentifier);
    });
    return save(entries);
}

bool PrivacyDatabase::save(const std::vector<Entry>& entries) const {
    std::string text;
    for (const Entry& e : entries)
        text += e.service + "\t" + e.bundleIdentifier + "\t" + (e.allowed ? "1" : "0") + "\n";
    return writeFileAtomically(file_, text);
}

}  // namespace mac::sim
