#include "platform/sim/InstalledApps.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/Workspace.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace {

std::atomic<const sim::InstalledApps*>& inProcess() {
    static std::atomic<const sim::InstalledApps*> apps{nullptr};
    return apps;
}

// The installed application whose `key` ("identifier", or "contentTypes" which lists several)
// holds `wanted`, from the register the desktop's process writes.
std::optional<std::string> fromRegister(const std::string& key, const std::string& wanted) {
    std::ifstream in(sim::currentHome().system() / sim::installedAppsFile);
    nlohmann::json apps = nlohmann::json::parse(in, nullptr, false);
    if (!apps.is_array())
        return std::nullopt;
    for (const auto& app : apps) {
        // An entry without a field is passed over: read through a const value, a missing key is
        // not answered as null.
        if (!app.is_object())
            continue;
        auto path = app.find("path");
        auto value = app.find(key);
        if (path == app.end() || !path->is_string() || value == app.end())
            continue;
        bool match = value->is_string() ? value->get<std::string>() == wanted
                                        : value->is_array() &&
                                              std::find(value->begin(), value->end(), wanted) != value->end();
        if (match)
            return path->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

void sim::InstalledApps::adopt(const InstalledApps* apps) {
    inProcess().store(apps);
}

void sim::InstalledApps::withdraw(const InstalledApps* apps) {
    const InstalledApps* expected = apps;
    inProcess().compare_exchange_strong(expected, nullptr);
}

std::optional<std::string> Workspace::urlForApplication(const std::string& bundleIdentifier) {
    if (const sim::InstalledApps* apps = inProcess().load())
        return apps->pathForIdentifier(bundleIdentifier);
    return fromRegister("identifier", bundleIdentifier);
}

std::optional<std::string> Workspace::urlForApplicationToOpen(const std::string& contentType) {
    if (const sim::InstalledApps* apps = inProcess().load())
        return apps->pathForContentType(contentType);
    return fromRegister("contentTypes", contentType);
}

}  // namespace mac
