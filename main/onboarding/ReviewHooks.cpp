/*
 * Runs the review features on request, by hook name. A known name is mapped to a member function,
 * which is queued on the run loop and not called at once. The window, prompt and sender are held
 * by reference, so they must outlive this object.
 */
#include "main/onboarding/ReviewHooks.h"

#include <algorithm>

#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewSender.h"
#include "main/onboarding/ReviewWindow.h"
#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"

namespace cv {

namespace {

void writeLog(const std::string& line) {
    // Each write replaces the whole file, so the log holds just the latest result.
    mac::writeFileAtomically(mac::FileLocations::home() / "Library" / "Logs" / "Corvalen-reviewsend.log",
                             line + "\n");
}

}  // namespace

ReviewHooks::ReviewHooks(mac::RunLoop& loop, ReviewWindow& window, ReviewPrompt& prompt, ReviewSender& sender)
    : loop_(loop), window_(window), prompt_(prompt), sender_(sender) {}

ReviewHooks::~ReviewHooks() {
    *alive_ = false;
}

const std::vector<std::string_view>& ReviewHooks::names() {
    // `handleHook` compares the same names itself: one added here alone would be accepted by
    // `handles` and then do nothing.
    static const std::vector<std::string_view> all = {"reviewsnapshot", "reviewnote", "reviewsendcheck"};
    return all;
}

bool ReviewHooks::handles(std::string_view name) {
    return std::find(names().begin(), names().end(), name) != names().end();
}

void ReviewHooks::handleHook(std::string_view name, const mac::DistributedNotification&) {
    void (ReviewHooks::*work)() = nullptr;
    if (name == "reviewsnapshot")
        work = &ReviewHooks::snapshot;
    else if (name == "reviewnote")
        work = &ReviewHooks::note;
    else if (name == "reviewsendcheck")
        work = &ReviewHooks::sendCheck;
    if (!work)
        return;
    // The weak pointer expires with this object, so a block still queued by then does nothing.
    std::weak_ptr<bool> alive = alive_;
    loop_.async([this, alive, work] {
        if (alive.lock())
            (this->*work)();
    });
}

void ReviewHooks::snapshot() {
    window_.snapshot(mac::FileLocations::home() / "Library" / "Logs" / "Corvalen-review");
}

void ReviewHooks::note() {
    prompt_.show(false);
}

void ReviewHooks::sendCheck() {
    if (!mac::Preferences::standard().text("CVReviewURL")) {
        writeLog("SKIP  not sent: CVReviewURL isn't set to a test server");
        return;
    }
    const ReviewSender::Review test{5, "Test review sent by the app's review check.", "AppCheck",
                                    "Windows 11", true};
    // The callback captures nothing, so it may run after the hooks are gone. The review is never
    // stored as pending, so a failed check isn't retried, and an offline outcome is logged as
    // FAIL.
    sender_.send(test, [](ReviewSender::Outcome outcome) {
        writeLog(std::string(outcome.kind == ReviewSender::Outcome::Kind::sent ? "PASS" : "FAIL") +
                 "  review sent from the app: " + outcome.description());
    });
}

}  // namespace cv
