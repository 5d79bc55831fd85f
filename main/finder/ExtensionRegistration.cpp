#include "main/finder/ExtensionRegistration.h"

#include <unistd.h>

#include <algorithm>

#include "platform/Utf8.h"

namespace cv {

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty())
            out.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The text as a pattern that matches only itself.
std::string regexQuoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

const std::vector<std::string> enableArguments = {"-e", "use", "-i", ExtensionRegistration::extensionID};
const std::vector<std::string> disableArguments = {"-e", "ignore", "-i", ExtensionRegistration::extensionID};

}  // namespace

ExtensionRegistration::ExtensionRegistration(Services services)
    : services_(std::move(services)), queue_("com.corvalen.newitem.registration") {}

ExtensionRegistration::~ExtensionRegistration() = default;

void ExtensionRegistration::syncSoon() {
    queue_.async([this] { syncExtension(); });
}

void ExtensionRegistration::restartSoon() {
    // The running applications are the main thread's to read.
    bool finderRuns = services_.finderRuns();
    queue_.async([this, finderRuns] { restartIfNotRunning(finderRuns); });
}

void ExtensionRegistration::wait() {
    queue_.sync();
}

std::string ExtensionRegistration::pluginkit(const std::vector<std::string>& arguments) const {
    mac::ChildProcess tool;
    tool.executable = pluginkitPath;
    tool.arguments = arguments;
    tool.standardError = mac::ChildOutput::discard;
    tool.timeLimit = toolTimeLimit;
    mac::ChildResult result = tool.run();
    if (!result.started || result.timedOut)
        return {};
    return mac::repairedUtf8(result.standardOutput);
}

std::vector<std::string> ExtensionRegistration::parseRegisteredPaths(const std::string& listing) {
    std::vector<std::string> out;
    for (const auto& line : lines(listing)) {
        size_t at = line.find("\t/");
        if (at == std::string::npos)
            continue;
        out.push_back(trimmed(line.substr(at + 1)));
    }
    return out;
}

std::optional<bool> ExtensionRegistration::parseEnabled(const std::string& listing) {
    for (const auto& line : lines(listing))
        if (line.find(extensionID) != std::string::npos)
            return trimmed(line).starts_with("+");
    return std::nullopt;
}

std::vector<std::string> ExtensionRegistration::registeredPaths() const {
    return parseRegisteredPaths(pluginkit({"-m", "-v", "-A", "-D", "-i", extensionID}));
}

std::optional<bool> ExtensionRegistration::extensionEnabled() const {
    return parseEnabled(pluginkit({"-m", "-i", extensionID}));
}

bool ExtensionRegistration::extensionRunning() const {
    // Only this user's processes count: another user's copy is not ours to rely on.
    mac::ChildProcess search;
    search.executable = pgrepPath;
    // The pattern is our own bundle's path, so another copy's extension does not count either.
    auto ours = services_.ourExtensionPath();
    search.arguments = {"-u", std::to_string(::getuid()), "-f",
                        ours ? regexQuoted(ours->string()) : "Pellory\\.appex"};
    search.standardOutput = mac::ChildOutput::discard;
    search.standardError = mac::ChildOutput::discard;
    search.timeLimit = toolTimeLimit;
    mac::ChildResult result = search.run();
    return result.started && !result.timedOut && result.exitStatus == 0;
}

void ExtensionRegistration::syncExtension() {
    auto ours = services_.ourExtensionPath();
    std::error_code ec;
    if (!ours || !std::filesystem::exists(*ours, ec))
        return;
    const std::string path = ours->string();
    // Another copy of the application, elsewhere on the disk, may have registered its own. The
    // registry is asked again only after a removal: each question starts the tool, and the
    // launch and every self-test run sync.
    auto now = registeredPaths();
    bool removed = false;
    for (const auto& registered : now)
        if (registered != path) {
            pluginkit({"-r", registered});
            removed = true;
        }
    if (removed)
        now = registeredPaths();
    if (std::find(now.begin(), now.end(), path) == now.end())
        pluginkit({"-a", path});
    // The switch is read as late as possible, so that quick changes end as the last one asks.
    bool wanted = services_.wanted();
    auto enabled = extensionEnabled();
    if (!enabled || *enabled != wanted)
        pluginkit(wanted ? enableArguments : disableArguments);
}

void ExtensionRegistration::restartIfNotRunning(std::optional<bool> finderRuns) {
    if (!services_.wanted() || !finderRuns.value_or(services_.finderRuns()))
        return;
    if (extensionEnabled() != std::optional<bool>(true))
        return;
    if (extensionRunning())
        return;
    pluginkit(disableArguments);
    services_.sleep(1.5);
    if (services_.wanted())
        pluginkit(enableArguments);
}

}  // namespace cv
