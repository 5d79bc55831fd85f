#include "main/onboarding/CrashReports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "main/onboarding/FeedbackPage.h"
#include "main/onboarding/SiteRequest.h"
#include "platform/Bundle.h"
#include "platform/CrashCapture.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"

namespace fs = std::filesystem;

namespace cv {

namespace {

// The pending log's text, at most its first `limit` bytes, with a sequence cut at the end
// dropped; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> readPending(size_t limit) {
    std::ifstream file(CrashReports::pending(), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(limit, '\0');
    file.read(text.data(), std::streamsize(limit));
    text.resize(size_t(file.gcount()));
    const bool cut = text.size() == limit;
    for (int drop = 0; drop <= (cut ? 3 : 0) && drop <= int(text.size()); ++drop) {
        std::string candidate = text.substr(0, text.size() - size_t(drop));
        if (mac::isValidUtf8(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool crashReportPathDelimiter(char c) {
    return c == ']' || c == '"' || c == '\'' || c == ')' || c == '\n';
}

// Replaces every occurrence of `text` in `line`, and the rest of the path it starts (up to a
// closing bracket or quote), with "<path>".
void crashReportCutPaths(std::string& line, const std::string& text) {
    if (text.size() < 2)
        return;
    for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 6)) {
        size_t end = at + text.size();
        while (end < line.size() && !crashReportPathDelimiter(line[end]))
            ++end;
        line.replace(at, end - at, "<path>");
    }
}

// Whether `name` stands in `line` at `at` as a word of its own.
bool crashReportWordAt(const std::string& line, size_t at, size_t length) {
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    return (at == 0 || !wordChar(line[at - 1])) &&
           (at + length >= line.size() || !wordChar(line[at + length]));
}

// One line of a crash log as a report may carry it.
std::string crashReportLine(std::string line, const std::string& home, const std::string& user) {
    // A frame names its image by file name, as a Mac's report does: "/x/y/app(+0x1) [0x2]".
    if (!line.empty() && line.front() == '/') {
        const size_t open = line.find('(');
        const size_t slash = line.rfind('/', open == std::string::npos ? line.size() : open);
        line.erase(0, slash + 1);
    }
    // A path in brackets or quotes (an exception's reason names its file so) becomes "<path>",
    // spaces and all.
    const std::pair<char, char> spans[] = {{'[', ']'}, {'"', '"'}, {'\'', '\''}};
    for (const auto& [open, close] : spans) {
        for (size_t at = line.find(open); at != std::string::npos; at = line.find(open, at + 1)) {
            const size_t end = line.find(close, at + 1);
            if (end == std::string::npos)
                break;
            const std::string inside = line.substr(at + 1, end - at - 1);
            if (inside.find('/') != std::string::npos) {
                line.replace(at + 1, end - at - 1, "<path>");
                at += 7;
            } else {
                at = end;  // a closing quote never opens the next span
            }
        }
    }
    // The home folder anywhere, and any other absolute path left in the text.
    crashReportCutPaths(line, home);
    for (size_t at = line.find('/'); at != std::string::npos; at = line.find('/', at + 1)) {
        const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == ':' || line[at - 1] == '=';
        const size_t end = line.find_first_of(" \n", at);
        const std::string token = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (starts && token.size() > 1 && token.find('/', 1) != std::string::npos && token != "<path>") {
            line.replace(at, token.size(), "<path>");
            at += 5;
        }
    }
    // The user's name as a word of its own.
    if (user.size() >= 2)
        for (size_t at = line.find(user); at != std::string::npos; at = line.find(user, at + 1))
            if (crashReportWordAt(line, at, user.size()))
                line.replace(at, user.size(), "<user>");
    return line;
}

}  // namespace

std::string CrashReports::scrubbed(const std::string& log, const fs::path& home) {
    std::string homeText = home.lexically_normal().string();
    while (homeText.size() > 1 && homeText.back() == '/')
        homeText.pop_back();
    const std::string user = home.lexically_normal().filename().string();
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        const bool lineEnd = end != std::string::npos;
        if (!lineEnd)
            end = log.size();
        out += crashReportLine(log.substr(start, end - start), homeText, user);
        if (lineEnd)
            out += '\n';
        start = end + 1;
    }
    return out;
}

std::string_view CrashReports::rawValue(Choice choice) {
    switch (choice) {
        case Choice::always:
            return "always";
        case Choice::never:
            return "never";
        case Choice::ask:
            break;
    }
    return "ask";
}

std::string_view CrashReports::title(Choice choice) {
    switch (choice) {
        case Choice::always:
            return "Always send";
        case Choice::never:
            return "Never send";
        case Choice::ask:
            break;
    }
    return "Ask each time";
}

CrashReports::CrashReports(Environment environment) : environment_(std::move(environment)) {}

CrashReports::~CrashReports() {
    *alive_ = false;
    if (offerTimer_)
        offerTimer_->invalidate();
    // The handlers stop writing before the descriptor goes, so they never reach a reused one.
    if (fd_ >= 0) {
        mac::CrashCapture::setLogDescriptor(-1);
        ::close(fd_);
    }
}

CrashReports::Choice CrashReports::choice() {
    const auto stored = mac::Preferences::standard().text(choiceKey);
    for (Choice c : allCases)
        if (stored && *stored == rawValue(c))
            return c;
    return Choice::ask;
}

void CrashReports::setChoice(Choice choice) {
    mac::Preferences::standard().set(choiceKey, rawValue(choice));
}

fs::path CrashReports::folder() {
    return mac::FileLocations::home() / "Library" / "Logs";
}

fs::path CrashReports::current() {
    return folder() / "Corvalen-crash.log";
}

fs::path CrashReports::pending() {
    return folder() / "Corvalen-crash-pending.log";
}

bool CrashReports::hasPending() {
    std::error_code ec;
    return fs::exists(pending(), ec);
}

void CrashReports::start() {
    std::error_code ec;
    const auto size = fs::file_size(current(), ec);
    if (!ec && size > 0) {
        fs::remove(pending(), ec);
        fs::rename(current(), pending(), ec);
    }
    // Without the folder no crash could ever be logged, so it is made here.
    fs::create_directories(folder(), ec);
    // The descriptor stays open for the life of the process, but no child inherits it.
    if (fd_ >= 0) {
        mac::CrashCapture::setLogDescriptor(-1);
        ::close(fd_);
    }
    // A fresh file: whatever stands under the name (a link to a file elsewhere) is removed, never
    // written through.
    ::unlink(current().c_str());
    fd_ = ::open(current().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // An exception's text (a file named in its reason) reaches the log as the report carries it.
    mac::CrashCapture::install(
        fd_, [](const std::string& text) { return scrubbed(text, mac::FileLocations::home()); });
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    offerTimer_ = environment_.loop.scheduleTimer(5.0, false, [this, alive](mac::Timer&) {
        if (alive.lock())
            offerPending();
    });
}

void CrashReports::withholdOffer() {
    if (offerTimer_)
        offerTimer_->invalidate();
}

mac::Alert CrashReports::offer() {
    mac::Alert alert;
    alert.messageText = "Corvalen quit unexpectedly last time";
    alert.informativeText =
        "Send an anonymous crash report to help fix it? It only says where in Corvalen the problem happened, "
        "plus the app and macOS versions. Nothing you typed, no files and no email address.";
    alert.addButton("Send Report");
    alert.addButton("Don't Send");
    alert.showsSuppressionButton = true;
    alert.suppressionButton().setTitle("Do the same next time without asking");
    return alert;
}

void CrashReports::offerPending() {
    if (!hasPending() || (environment_.selfTestRunning && environment_.selfTestRunning()))
        return;
    auto log = readPending(maxPendingBytes);
    if (!log)
        return;
    switch (choice()) {
        case Choice::always:
            send(*log);
            return;
        case Choice::never:
            discard();
            return;
        case Choice::ask:
            break;
    }
    mac::RunningApplication::current().activate();
    mac::Alert alert = offer();
    const int answer = alert.runModal();
    // An alert ended by a quit is no answer: the log waits for the next launch.
    if (answer == mac::AppWindows::abortResponse)
        return;
    const bool sendIt = answer == mac::AlertResponse::firstButton;
    if (alert.suppressionButton().state() == mac::ControlState::on)
        setChoice(sendIt ? Choice::always : Choice::never);
    if (sendIt)
        send(*log);
    else
        discard();
}

nlohmann::json CrashReports::report(const std::string& log) {
    const auto& bundle = mac::Bundle::main();
    return {
        {"kind", "bug"},
        {"message", "Automatic crash report (anonymous)\n\n" +
                        mac::leadingCharacters(scrubbed(log, mac::FileLocations::home()), reportCharacters)},
        {"email", ""},
        {"version", bundle.shortVersion().value_or("?")},
        {"build", bundle.version().value_or("?")},
        {"macos", mac::System::operatingSystemVersionString()},
        {"mac", FeedbackPage::macModel()}};
}

void CrashReports::discard() {
    std::error_code ec;
    fs::remove(pending(), ec);
}

void CrashReports::send(const std::string& log) {
    SiteRequest::post(FeedbackPage::endpoint(), report(log), environment_.timeout)
        .start([](mac::WebResponse response) {
            // Only the status counts: the body of the reply is not read.
            if (response.received && response.status == 200)
                discard();
        });
}

}  // namespace cv
