/*
 * Turns the sampled process groups into the rows and cell texts of the Processes table. `build`
 * filters groups by name, splits applications from background processes, sorts each part and
 * returns rows that refer to a group by its index. Those indexes hold only while the caller keeps
 * the same vector of groups, unchanged. The functions share no state: each result depends on its
 * arguments alone, so no order of calls is needed.
 */
#include "main/taskmanager/ProcessRows.h"

#include <algorithm>
#include <cstdio>

#include "platform/ByteCountFormatter.h"
#include "platform/TextCompare.h"

namespace cv::ProcessRows {

bool before(const ProcessGroup& a, const ProcessGroup& b, const std::string& sortKey, bool ascending) {
    if (sortKey == "name") {
        const int c = mac::TextComparer(mac::CompareOption::caseInsensitive).compare(a.name, b.name);
        return ascending ? c < 0 : c > 0;
    }
    if (sortKey == "memory")
        return ascending ? a.memory < b.memory : a.memory > b.memory;
    if (ascending)
        return a.cpu < b.cpu;
    // Many groups can sit at the same share, such as 0 %, so descending order puts the larger
    // memory first among them. Ascending order leaves such ties to the stable sort.
    if (a.cpu != b.cpu)
        return a.cpu > b.cpu;
    return a.memory > b.memory;
}

std::vector<ProcessRow> build(const std::vector<ProcessGroup>& groups, std::string_view filter,
                              const std::string& sortKey, bool ascending) {
    // The search matches as the user's locale matches text: case and accents aside.
    const mac::TextComparer matching(mac::CompareOption::caseInsensitive |
                                     mac::CompareOption::diacriticInsensitive);
    // The filter and the names pass through the same key function, so a plain substring search on
    // the keys decides a match. An empty key lets every group pass.
    const std::string q = filter.empty() ? std::string() : matching.matchKey(filter);
    std::vector<int> apps, background;
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        const ProcessGroup& g = groups[i];
        if (!q.empty() && matching.matchKey(g.name).find(q) == std::string::npos)
            continue;
        (g.isApp ? apps : background).push_back(i);
    }
    // Names compare by the user's locale; one sort key per group keeps that cheap.
    std::vector<std::string> nameKeys;
    if (sortKey == "name") {
        const mac::TextComparer comparer(mac::CompareOption::caseInsensitive);
        nameKeys.reserve(groups.size());
        for (const ProcessGroup& g : groups)
            nameKeys.push_back(comparer.sortKey(g.name));
    }
    // Both arguments are indexes into `groups`, and `nameKeys` is indexed the same way. That is
    // why keys are made for filtered-out groups too: skipping them would shift the keys against
    // the groups.
    auto order = [&](int a, int b) {
        if (!nameKeys.empty())
            return ascending ? nameKeys[a] < nameKeys[b] : nameKeys[a] > nameKeys[b];
        return before(groups[a], groups[b], sortKey, ascending);
    };
    std::stable_sort(apps.begin(), apps.end(), order);
    std::stable_sort(background.begin(), background.end(), order);
    std::vector<ProcessRow> rows;
    // The two extra places are for the headings, which are added even when their part is empty.
    rows.reserve(apps.size() + background.size() + 2);
    rows.push_back({"Apps (" + std::to_string(apps.size()) + ")"});
    for (int i : apps)
        rows.push_back({{}, i});
    rows.push_back({"Background processes (" + std::to_string(background.size()) + ")"});
    for (int i : background)
        rows.push_back({{}, i});
    return rows;
}

std::string summary(const std::vector<ProcessGroup>& groups, uint64_t memoryUsed, uint64_t totalMemory) {
    double cpu = 0;
    size_t processes = 0;
    for (const ProcessGroup& g : groups) {
        cpu += g.cpu;
        processes += g.pids.size();
    }
    char head[32];
    // Rounding in the summed shares can carry the total slightly past 100, so it is capped before
    // printing.
    std::snprintf(head, sizeof head, "CPU %.0f%%", std::min(cpu, 100.0));
    return std::string(head) + "  \u00b7  Memory " + bytes(memoryUsed) + " of " + bytes(totalMemory) +
           " in use  \u00b7  " + std::to_string(processes) + " processes";
}

std::string shownName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // An escape needs three whole bytes. A lead byte too near the end fails the length test and is
    // copied as it is.
    for (size_t i = 0; i < name.size(); ++i) {
        // In UTF-8 the controls are E2 80 AA..AE and E2 81 A6..A9.
        if (i + 2 < name.size() && static_cast<unsigned char>(name[i]) == 0xE2) {
            const auto second = static_cast<unsigned char>(name[i + 1]);
            const auto third = static_cast<unsigned char>(name[i + 2]);
            if ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
                (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
                // The lead byte E2 contributes 0x2000, the second byte its low six bits shifted by
                // six, the third its low six bits. E2 80 AE gives 0x2000 + 0 + 0x2E = U+202E, and
                // E2 81 A6 gives 0x2000 + 0x40 + 0x26 = U+2066.
                const unsigned codePoint = 0x2000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
                char escape[16];
                std::snprintf(escape, sizeof escape, "[U+%04X]", codePoint);
                out += escape;
                // Two bytes here and one from the loop's own step skip the whole character.
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::string nameText(const ProcessGroup& group) {
    if (group.windows >= 2)
        return group.name + " (" + std::to_string(group.windows) + " windows)";
    return group.name;
}

std::string cpuText(double cpu) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", cpu);
    return text;
}

int cpuHeat(double cpu) {
    return cpu >= 20 ? 3 : cpu >= 8 ? 2 : cpu >= 2 ? 1 : 0;
}

int memoryHeat(uint64_t bytes) {
    return bytes >= 1'500'000'000 ? 3 : bytes >= 700'000'000 ? 2 : bytes >= 250'000'000 ? 1 : 0;
}

std::string bytes(uint64_t byteCount) {
    using namespace mac::ByteCountFormatter;
    const uint32_t unit = byteCount < 1'000'000'000 ? Unit::mb : Unit::gb;
    return string(byteCount, CountStyle::memory, unit);
}

}  // namespace cv::ProcessRows
