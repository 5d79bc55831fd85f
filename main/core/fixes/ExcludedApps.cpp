#include "main/core/fixes/ExcludedApps.h"

#include <unistd.h>

#include <algorithm>

#include "main/core/app/BreakTable.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/SavePanel.h"

namespace cv {

ExcludedApps::ExcludedApps(mac::Preferences defaults)
    : defaults_(defaults), ownPid_(static_cast<int32_t>(::getpid())) {
    if (auto front = mac::Workspace::frontmostApplication(); front && front->processIdentifier() != ownPid_)
        frontBundle_ = front->bundleIdentifier();
    refresh();
    // The observer goes with this instance.
    activationObserver_ = mac::Workspace::notificationCenter().addObserver(
        mac::Workspace::didActivateApplication, [this](const mac::Notification& n) {
            auto app = n.value<mac::RunningApplication>(mac::Workspace::applicationKey);
            if (app)
                applicationActivated(app->processIdentifier(), app->bundleIdentifier());
            else
                applicationActivated(-1, std::nullopt);
        });
}

std::vector<std::string> ExcludedApps::bundles() const {
    std::vector<std::string> list;
    defaults_.withValue(key, [&](const mac::PrefValue& v) {
        if (auto items = v.asList())
            for (const auto& item : *items)
                if (auto text = item.asText())
                    list.push_back(*text);
    });
    return list;
}

bool ExcludedApps::isWellFormed(std::string_view bundleID) {
    if (bundleID.empty() || bundleID.size() > 255)
        return false;
    return std::all_of(bundleID.begin(), bundleID.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

std::vector<std::string> ExcludedApps::cleaned(std::vector<std::string> list) {
    const std::string own =
        mac::Bundle::main().identifier().value_or(std::string(mac::Preferences::appDomain));
    std::erase_if(list, [&](const std::string& id) {
        return !isWellFormed(id) || id == own || id == mac::Preferences::appDomain;
    });
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.size() > maxCount)
        list.resize(maxCount);
    return list;
}

void ExcludedApps::setBundles(std::vector<std::string> list) {
    list = cleaned(std::move(list));
    mac::PrefValue::List stored(list.begin(), list.end());
    defaults_.set(key, std::move(stored));
    refresh();
}

void ExcludedApps::refresh() {
    frontExcluded_ = frontBundle_ && contains(std::string_view(*frontBundle_)) &&
                     !BreakTable::isBroken(FeatureBreak::exclusions);
}

bool ExcludedApps::contains(std::optional<std::string_view> bundleID) const {
    if (!bundleID)
        return false;
    bool found = false;
    defaults_.withValue(key, [&](const mac::PrefValue& v) {
        if (auto items = v.asList())
            for (const auto& item : *items)
                if (auto text = item.asText(); text && *text == *bundleID)
                    found = true;
    });
    return found;
}

void ExcludedApps::add(std::string_view bundleID) {
    auto list = bundles();
    list.emplace_back(bundleID);
    setBundles(std::move(list));
}

void ExcludedApps::remove(std::string_view bundleID) {
    auto list = bundles();
    std::erase(list, bundleID);
    setBundles(std::move(list));
}

void ExcludedApps::applicationActivated(int32_t pid, std::optional<std::string> bundleID) {
    if (pid == ownPid_)
        return;
    frontBundle_ = std::move(bundleID);
    refresh();
}

std::string ExcludedApps::name(std::string_view bundleID) {
    if (auto path = mac::Workspace::urlForApplication(std::string(bundleID)))
        return nameWithoutExtension(mac::Workspace::displayName(*path));
    return std::string(bundleID);
}

std::optional<mac::Image> ExcludedApps::icon(std::string_view bundleID) {
    auto path = mac::Workspace::urlForApplication(std::string(bundleID));
    if (!path)
        return std::nullopt;
    return mac::Workspace::icon(*path);
}

void ExcludedApps::chooseApp(const std::function<void()>& then) {
    mac::OpenPanel panel;
    panel.title = "Choose an app where Corvalen should be off";
    panel.prompt = "Switch Off in This App";
    panel.directory = "/Applications";
    panel.applicationsOnly = true;
    panel.allowsMultipleSelection = true;
    mac::RunningApplication::current().activate();
    if (panel.runModal() != mac::PanelResponse::ok)
        return;
    const std::optional<std::string> own = mac::Bundle::main().identifier();
    for (const auto& path : panel.paths()) {
        auto identifier = mac::Bundle(path).identifier();
        // Corvalen itself cannot be switched off this way.
        if (!identifier || identifier == own)
            continue;
        add(*identifier);
    }
    if (then)
        then();
}

std::string ExcludedApps::nameWithoutExtension(std::string_view displayName) {
    constexpr std::string_view extension = ".app";
    if (displayName.size() > extension.size() && displayName.ends_with(extension) &&
        !BreakTable::isBroken(FeatureBreak::excludedAppName))
        displayName.remove_suffix(extension.size());
    return std::string(displayName);
}

}  // namespace cv
