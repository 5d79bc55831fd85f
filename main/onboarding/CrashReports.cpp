#include "main/onboarding/CrashReports.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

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
    fd_ = ::open(current().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    mac::CrashCapture::install(fd_);
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    offerTimer_ = environment_.loop.scheduleTimer(5.0, false, [this, alive](mac::Timer&) {
        if (alive.lock())
            offerPending();
    });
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
    mac::Alert alert;
    alert.messageText = "Corvalen quit unexpectedly last time";
    alert.informativeText =
        "Send an anonymous crash report to help fix it? It only says where in Corvalen the problem happened, "
        "plus the app and macOS versions. Nothing you typed, no files and no email address.";
    alert.addButton("Send Report");
    alert.addButton("Don't Send");
    alert.showsSuppressionButton = true;
    alert.suppressionButton().setTitle("Do the same next time without asking");
    const bool sendIt = alert.runModal() == mac::AlertResponse::firstButton;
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
        {"message", "Automatic crash report (anonymous)\n\n" + mac::leadingCharacters(log, reportCharacters)},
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
