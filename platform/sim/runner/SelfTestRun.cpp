#include "platform/sim/runner/SelfTestRun.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/DistributedNotificationCenter.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/LogFiles.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/runner/CorvalenProcess.h"
#include "platform/sim/runner/SimControl.h"

namespace mac::sim {

namespace SelfTestRun {

namespace {

// The longest a self-test may take in virtual time before the runner gives up on it.
constexpr double runLimit = 3600;

// The key the person at the Mac types during a run.
constexpr uint16_t typedDuringRun = KeyCode::x;

// How long the feature checks run on their own may take in virtual time.
constexpr double featureCheckLimit = 600;

std::vector<std::string> linesOfText(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Runs the feature checks on their own, as a script posts "featurecheck" after a run, and judges
// their log; answers whether every row passed.
bool judgeFeatureChecks(CorvalenProcess& corvalen, const bool& quit) {
    const std::filesystem::path log = LogFiles::path("features", ".log");
    std::error_code ec;
    std::filesystem::remove(log, ec);
    if (!DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.featurecheck")) {
        std::fprintf(stderr, "corvalen-sim: cannot post the feature-check hook\n");
        return false;
    }
    // The log is written whole, in one step, once every check has run.
    RunLoop::main().runUntil([&] { return quit || std::filesystem::exists(log, ec); }, featureCheckLimit);
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto lines = linesOfText(text);
    for (const auto& line : lines)
        if (line.starts_with("FAIL  ") || line.starts_with("SKIP  "))
            std::printf("featurecheck: %s\n", line.c_str());
    const Verdict verdict =
        judge(text.empty() ? std::vector<std::string>{} : lines, corvalen.declaredFeatureCheckNames());
    std::printf("Feature checks on their own: %d passed, %d failed\n", verdict.passed, verdict.failed);
    for (const auto& problem : verdict.problems)
        std::fprintf(stderr, "corvalen-sim: featurecheck: %s\n", problem.c_str());
    std::fflush(stdout);
    return verdict.problems.empty();
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each item under `folder` (not following links) as "label/relative path" with its bytes, or
// its kind for a folder or a link.
void addItems(std::map<std::string, std::string>& state, const std::filesystem::path& folder,
              const std::string& label) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        const std::string name = label + "/" + it->path().lexically_relative(folder).string();
        if (type == fs::file_type::regular)
            state[name] = fileBytes(it->path());
        else if (type == fs::file_type::symlink)
            state[name] = "link to " + fs::read_symlink(it->path(), ec).string();
        else
            state[name] = "folder";
    }
}

}  // namespace

std::map<std::string, std::string> userState(const Desktop& desktop) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> state;
    const fs::path home = FileLocations::home();
    // Every preference domain, key by key, as this process reads it once the writes are on disk.
    Preferences::flush();
    std::error_code ec;
    for (fs::directory_iterator it(home / "Library" / "Preferences", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() != ".plist")
            continue;
        const std::string domain = it->path().stem().string();
        Preferences::domain(domain).synchronize();
        if (const auto values = Preferences::persistentDomain(domain))
            for (const auto& [key, value] : *values)
                state["preferences " + domain + " " + key] = encodePlist(value).value_or("(no plist form)");
    }
    addItems(state, home / "Desktop", "Desktop");
    addItems(state, home / ".Trash", "Bin");
    int index = 0;
    for (const auto& item : Pasteboard::general().items()) {
        for (const auto& [type, bytes] : item.entries())
            state["pasteboard " + std::to_string(index) + " " + type] =
                std::string(bytes.begin(), bytes.end());
        ++index;
    }
    state["volume"] = std::to_string(desktop.volume);
    return state;
}

std::string stateJson(const std::map<std::string, std::string>& state) {
    static constexpr char digits[] = "0123456789abcdef";
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, bytes] : state) {
        std::string hex;
        hex.reserve(bytes.size() * 2);
        for (unsigned char c : bytes) {
            hex.push_back(digits[c >> 4]);
            hex.push_back(digits[c & 15]);
        }
        object[key] = hex;
    }
    return object.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::filesystem::path foundStateFile() {
    return FileLocations::home() / ".system" / "state-found-by-crashed-run.json";
}

std::vector<std::string> changedState(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [what, value] : before) {
        const auto it = after.find(what);
        if (it == after.end())
            changed.push_back(what + " is gone");
        else if (it->second != value)
            changed.push_back(what + " changed" +
                              (value.size() < 40 && it->second.size() < 40 && what == "volume"
                                   ? ": \"" + value + "\" → \"" + it->second + "\""
                                   : std::string()));
    }
    for (const auto& [what, value] : after)
        if (!before.count(what))
            changed.push_back(what + " was added");
    return changed;
}

namespace {

std::string resultName(const std::string& line) {
    std::string name = line.substr(6);
    // A detail follows the name after two blanks, in parentheses.
    if (size_t detail = name.find("  ("); detail != std::string::npos && name.back() == ')')
        name.resize(detail);
    return name;
}

}  // namespace

void prepare(Desktop& desktop, SimControl& control, bool newHome) {
    if (desktop.screens().size() < 2)
        desktop.addScreen({1440, 0, 1440, 900}, 2);
    control.grant({"accessibility", "screen-recording", "automation"});
    if (!newHome)
        return;
    // What the user last copied: rich text with its plain text, for the run to put back.
    PasteboardItem copied;
    copied.setString(PasteboardType::rtf, std::string("{\\rtf1 ") + userCopy + "}");
    copied.setString(PasteboardType::string, userCopy);
    Pasteboard::general().clearContents();
    Pasteboard::general().writeItems({copied});
    auto prefs = Preferences::standard();
    prefs.set("welcomeFinished", true);
    prefs.set("newItem", true);
}

Verdict judge(const std::vector<std::string>& lines, const std::vector<std::string>& declared) {
    Verdict verdict;
    std::vector<std::string> names;
    for (const auto& line : lines) {
        const bool pass = line.starts_with("PASS  ");
        const bool fail = line.starts_with("FAIL  ");
        const bool skip = line.starts_with("SKIP  ");
        if (!pass && !fail && !skip)
            continue;
        names.push_back(resultName(line));
        if (pass) {
            ++verdict.passed;
        } else {
            ++verdict.failed;
            verdict.problems.push_back("not a pass: " + line);
        }
    }
    if (names != declared)
        verdict.problems.push_back("the results name " + std::to_string(names.size()) +
                                   " checks, the run declared " + std::to_string(declared.size()));
    if (lines.empty() || lines.back() != "DONE")
        verdict.problems.push_back("the log does not end with DONE");
    return verdict;
}

int run(CorvalenProcess& corvalen, Desktop& desktop, const bool& quit, std::optional<int> crashAfterLines,
        const std::optional<std::string>& parts) {
    // Whatever reaches delivery passes the tail: a key of the person's seen there reached an
    // application through the input lock.
    auto& hid = desktop.hid();
    int keysReceived = 0;
    const uint64_t tail = hid.addTap(
        TapPlacement::tailAppend, TapKind::listenOnly, eventMaskBit(EventType::keyDown),
        [&](EventType, const Event& event) -> std::optional<Event> {
            if (event.userData() == 0 && event.integerValue(EventField::keyboardKeycode) == typedDuringRun)
                ++keysReceived;
            return event;
        });
    // The tap goes however the wait ends: it counts into this function's variables.
    struct TapRemoved {
        HidSystem& hid;
        uint64_t id;
        ~TapRemoved() { hid.removeTap(id); }
    } tailRemoved{hid, tail};
    bool typed = false;
    const auto before = userState(desktop);
    {
        // Kept for a check after a run that never reaches its end (a crash, a kill -9).
        std::error_code ec;
        std::filesystem::create_directories(foundStateFile().parent_path(), ec);
        std::ofstream(foundStateFile(), std::ios::binary | std::ios::trunc) << stateJson(before);
    }
    std::vector<std::string> lines;
    corvalen.watchSelfTest([&](const std::string& line) {
        lines.push_back(line);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (crashAfterLines && static_cast<int>(lines.size()) >= *crashAfterLines)
            ::_exit(3);  // as a crash ends it: nothing is put back, nothing saved
        // The first result comes once the lock is on: the person presses a key.
        if (!typed && (line.starts_with("PASS  ") || line.starts_with("FAIL  "))) {
            typed = true;
            hid.inject(Event::keyboard(nullptr, typedDuringRun, true));
            hid.inject(Event::keyboard(nullptr, typedDuringRun, false));
        }
    });
    const bool posted =
        parts ? DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.selftestpart",
                                                                    std::string_view(*parts))
              : DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.selftest");
    if (!posted) {
        std::fprintf(stderr, "corvalen-sim: cannot post the self-test hook\n");
        return 1;
    }
    auto& loop = RunLoop::main();
    loop.runUntil([&] { return quit || (!lines.empty() && lines.back() == "DONE"); }, runLimit);
    if (quit && (lines.empty() || lines.back() != "DONE")) {
        std::fprintf(stderr, "corvalen-sim: the self-test was interrupted\n");
        return 1;
    }
    // Let the run end: the lock, the panel and the journal go after "DONE".
    loop.runFor(0.5);

    Verdict verdict = judge(lines, corvalen.declaredSelfTestNames(parts));
    if (keysReceived > 0)
        verdict.problems.push_back("a key the person typed during the run reached an application");
    std::printf("%d passed, %d failed\n", verdict.passed, verdict.failed);
    for (const auto& problem : verdict.problems)
        std::fprintf(stderr, "corvalen-sim: self-test: %s\n", problem.c_str());
    std::fflush(stdout);
    const bool featuresPassed = parts || judgeFeatureChecks(corvalen, quit);
    // The person's Mac as the run found it, but for what a run stores for the next one, once
    // Corvalen has ended: what it saves as it quits counts too.
    corvalen.terminate();
    auto after = userState(desktop);
    auto found = before;
    for (const auto& key : CorvalenProcess::keysARunStores()) {
        after.erase("preferences " + std::string(Preferences::appDomain) + " " + key);
        found.erase("preferences " + std::string(Preferences::appDomain) + " " + key);
    }
    const auto changed = changedState(found, after);
    for (const auto& what : changed)
        std::fprintf(stderr, "corvalen-sim: after the run: %s\n", what.c_str());
    return verdict.problems.empty() && featuresPassed && changed.empty() ? 0 : 1;
}

}  // namespace SelfTestRun

}  // namespace mac::sim
