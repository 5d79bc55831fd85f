#include <map>
#include <mutex>

#include "platform/sim/SimWorkspace.h"

namespace mac {

namespace {

struct State {
    std::optional<RunningApplication> front;
    std::map<std::string, std::filesystem::path, std::less<>> installed;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

NotificationCenter& Workspace::notificationCenter() {
    static NotificationCenter center;
    return center;
}

std::optional<RunningApplication> Workspace::frontmostApplication() {
    return state().front;
}

std::optional<std::filesystem::path> Workspace::urlForApplication(std::string_view bundleIdentifier) {
    auto& installed = state().installed;
    auto it = installed.find(bundleIdentifier);
    if (it == installed.end())
        return std::nullopt;
    return it->second;
}

std::string Workspace::displayName(const std::filesystem::path& path) {
    auto name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return name.string();
}

namespace sim::SimWorkspace {

void activate(const RunningApplication& app) {
    state().front = app;
    Notification n{std::string(Workspace::didActivateApplicationNotification), nullptr, {}};
    n.userInfo.emplace(std::string(Workspace::applicationKey), app);
    Workspace::notificationCenter().post(std::move(n));
}

void activateUnknown() {
    Workspace::notificationCenter().post(std::string(Workspace::didActivateApplicationNotification));
}

void setFrontmost(std::optional<RunningApplication> app) {
    state().front = std::move(app);
}

void install(const std::string& bundleIdentifier, const std::filesystem::path& bundlePath) {
    state().installed[bundleIdentifier] = bundlePath;
}

void reset() {
    state() = State{};
}

}  // namespace sim::SimWorkspace

}  // namespace mac
