/*
 * Looks for a newer version in the update feed, offers it, downloads and checks the archive and
 * replaces the application's bundle. A session goes from idle through checking, pending and
 * downloading to ready, as `check`, `received`, `read`, `found`, `download`, `downloaded`,
 * `verified` and `prepared` hand over to one another. `fail` and `endSession` lead back to idle.
 * Feed parsing and archive verification run on a work queue and return to the main loop, where the
 * state is changed. Callbacks from requests and queues hold `alive_` weakly and leave the
 * controller alone once it is gone.
 */
#include "main/onboarding/UpdateController.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"

namespace fs = std::filesystem;

namespace cv {

namespace {

constexpr const char* checksKey = "updateChecksAutomatically";
constexpr const char* downloadsKey = "updateDownloadsAutomatically";
constexpr const char* lastCheckKey = "updateLastCheckDate";

// The prefix test comes on top of the address check, which also lets through http to the loopback
// address.
bool isHttps(const std::string& address) {
    return address.rfind("https://", 0) == 0 && mac::isAllowedWebAddress(address);
}

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes above 127 are valid for `isalnum` and as an index into
    // `hex`. A space is byte 0x20: its high half 2 and low half 0 give %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A new empty file readable by this user only in the caches folder, for a download.
std::optional<fs::path> privateDownloadFile() {
    const fs::path folder = mac::FileLocations::caches() / "com.corvalen.mac" / "Updates";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, ec);
    std::string pattern = (folder / "update-XXXXXX.tar.gz").string();
    // The 7 is the length of ".tar.gz", which `mkstemps` leaves alone while it replaces the six X
    // in place. A folder that could not be made shows up here as a failure to create the file.
    int fd = ::mkstemps(pattern.data(), 7);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return fs::path(pattern);
}

}  // namespace

UpdateController::UpdateController(UpdateControllerDelegate& delegate,
                                   UpdateUserDriverDelegate& driverDelegate, Environment environment)
    : delegate_(delegate), driverDelegate_(driverDelegate), environment_(std::move(environment)) {}

UpdateController::~UpdateController() {
    *alive_ = false;
    request_.cancel();
    if (schedule_)
        schedule_->invalidate();
    // An update that was unpacked but not installed is discarded here; one that was installed has
    // already left `prepared_`.
    if (prepared_)
        UpdateInstaller::discard(*prepared_);
}

void UpdateController::start() {
    std::weak_ptr<bool> alive = alive_;
    mac::RunLoop& loop = mac::mainLoop();
    const mac::Date now = loop.now();
    // With no earlier check on record, the first one is a whole interval away.
    const mac::Date due = lastUpdateCheckDate().value_or(now) + environment_.scheduleInterval;
    schedule_ = loop.scheduleTimer(environment_.scheduleInterval, true, [this, alive](mac::Timer&) {
        // The setting is read when the timer fires, so switching checks off or on needs no change
        // to the timer.
        if (alive.lock() && automaticallyChecksForUpdates() && !sessionInProgress())
            checkForUpdatesInBackground();
    });
    // For an interval of 1000, a last check 400 ago leaves 600 to wait, while one 1500 ago is
    // overdue and runs at now + 60 rather than during the start.
    schedule_->setFireDate(due > now ? due : now + 60);
}

bool UpdateController::automaticallyChecksForUpdates() const {
    return mac::Preferences::standard().boolean(checksKey).value_or(true);
}

void UpdateController::setAutomaticallyChecksForUpdates(bool on) {
    mac::Preferences::standard().set(checksKey, on);
}

bool UpdateController::automaticallyDownloadsUpdates() const {
    return mac::Preferences::standard().boolean(downloadsKey).value_or(false);
}

void UpdateController::setAutomaticallyDownloadsUpdates(bool on) {
    mac::Preferences::standard().set(downloadsKey, on);
}

std::optional<mac::Date> UpdateController::lastUpdateCheckDate() const {
    return mac::Preferences::standard().date(lastCheckKey);
}

// Pending and ready count as free: a check then starts over or shows the ready update again.
bool UpdateController::canCheckForUpdates() const {
    return session_ == Session::idle || session_ == Session::pending || session_ == Session::ready;
}

void UpdateController::checkForUpdates() {
    check(true);
}

void UpdateController::checkForUpdatesInBackground() {
    check(false);
}

std::string UpdateController::feedAddress() const {
    std::string address = mac::Bundle::main().infoString(feedURLKey).value_or("");
    if (!isHttps(address))
        return {};
    std::string query;
    for (const auto& parameter : delegate_.feedParameters(false))
        query += (query.empty() ? "" : "&") + percentEncoded(parameter.key) + "=" +
                 percentEncoded(parameter.value);
    if (query.empty())
        return address;
    // The feed's address may already carry a query; the parameters then follow after "&" instead
    // of "?".
    return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// One session runs at a time. When an update is ready nothing is fetched: a check by the user
// brings the install window back, and a background one does nothing. A pending update gives way to
// the new check.
void UpdateController::check(bool userInitiated) {
    if (session_ == Session::ready) {
        if (userInitiated && item_)
            window_.showReady(item_->displayVersion, [this] { installNow(); });
        return;
    }
    if (session_ == Session::checking || session_ == Session::downloading)
        return;
    item_.reset();
    session_ = Session::checking;
    userInitiated_ = userInitiated;
    std::weak_ptr<bool> alive = alive_;
    if (userInitiated)
        window_.showChecking([this, alive] {
            if (!alive.lock())
                return;
            // A request still running answers with `cancelled`, and `received` then ends the
            // session. Once the feed is being read no such answer comes, so the session has to be
            // ended here.
            request_.cancel();
            window_.close();
            // A feed being read when the user cancelled is dropped.
            if (readingFeed_) {
                readingFeed_ = false;
                // The new number makes the result still on its way from the queue a stale one.
                ++checkNumber_;
                endSession();
            }
        });
    const std::string address = feedAddress();
    if (address.empty()) {
        fail("The update feed's address isn't secure (https), so Corvalen didn't check for updates.");
        return;
    }
    request_ = mac::WebRequest{.url = address,
                               .headers = {{"Accept", "application/json"}},
                               .timeout = environment_.requestTimeout,
                               .maximumBytes = UpdateFeed::maxBytes}
                   .start([this, alive](mac::WebResponse response) {
                       if (alive.lock())
                           received(response);
                   });
}

void UpdateController::received(mac::WebResponse response) {
    if (!response.received) {
        switch (response.failure) {
            case mac::WebFailure::cancelled:
                endSession();
                return;
            case mac::WebFailure::timedOut:
                fail("The update server didn't answer in time. Please try again later.");
                return;
            case mac::WebFailure::secureConnection:
                fail(
                    "Corvalen couldn't make a secure connection to the update server, so it didn't check for "
                    "updates. Please try again later.");
                return;
            case mac::WebFailure::tooLarge:
                fail("The update feed couldn't be read. Please try again later.");
                return;
            default:
                fail("Corvalen couldn't reach the update server. Check your connection and try again.");
                return;
        }
    }
    if (response.status != 200) {
        fail("The update server answered with an error (HTTP " + std::to_string(response.status) +
             "). Please try again later.");
        return;
    }
    auto type = response.headers.find("content-type");
    // Only the start is compared, so "application/json; charset=utf-8" passes as well.
    if (type == response.headers.end() || type->second.rfind("application/json", 0) != 0) {
        fail("The update feed couldn't be read. Please try again later.");
        return;
    }
    // The feed's length is the server's choice, so it is read off the main thread.
    std::weak_ptr<bool> alive = alive_;
    const uint64_t check = ++checkNumber_;
    readingFeed_ = true;
    work_->async([this, alive, check, body = std::move(response.body)] {
        auto feed = UpdateFeed::parse(body);
        // Still under way until the main thread has taken the result.
        auto working = std::make_shared<mac::RealWork>(mac::RunLoop::main());
        mac::RunLoop::main().async([this, alive, check, working, feed = std::move(feed)]() mutable {
            if (!alive.lock() || check != checkNumber_)
                return;
            readingFeed_ = false;
            read(std::move(feed));
        });
    });
}

void UpdateController::read(std::optional<UpdateFeed> feed) {
    if (!feed) {
        fail("The update feed couldn't be read. Please try again later.");
        return;
    }
    // The date is stored only once a feed could be read, so a failed check does not put off the
    // one due after the next start.
    mac::Preferences::standard().set(lastCheckKey, mac::mainLoop().now());
    const std::string current = mac::Bundle::main().shortVersion().value_or("0");
    auto item = feed->newestNewerThan(current);
    if (!item) {
        delegate_.didNotFindUpdate();
        if (userInitiated_)
            window_.showUpToDate(current);
        endSession();
        return;
    }
    if (!isHttps(item->url)) {
        fail("The update's download address isn't secure (https), so it wasn't downloaded.");
        return;
    }
    found(*item);
}

void UpdateController::found(const UpdateItem& item) {
    item_ = item;
    session_ = Session::pending;
    bool showIt = userInitiated_;
    // A scheduled find is shown at once if the delegate has no gentle reminders, or if it has them
    // and answers that the window should be shown. Either way the delegate is told the outcome
    // before anything appears.
    if (!userInitiated_) {
        const bool focus = environment_.immediateFocus && environment_.immediateFocus();
        showIt = !driverDelegate_.supportsGentleScheduledUpdateReminders() ||
                 driverDelegate_.shouldHandleShowingScheduledUpdate(item, focus);
        driverDelegate_.willHandleShowingUpdate(showIt, item);
    }
    if (!showIt) {
        // With automatic downloads off the session stays pending, which still lets a later check
        // in.
        if (automaticallyDownloadsUpdates())
            download(item, false);
        return;
    }
    const std::string current = mac::Bundle::main().shortVersion().value_or("0");
    std::weak_ptr<bool> alive = alive_;
    // Saved before the flag is raised: the window learns who asked, while later errors are shown
    // because the user now sees the offer.
    const bool asked = userInitiated_;
    userInitiated_ = true;
    window_.showOffer(
        item.displayVersion, current, item.notes,
        [this, alive, item] {
            if (alive.lock())
                download(item, true);
        },
        [this, alive] {
            if (!alive.lock())
                return;
            window_.close();
            endSession();
        },
        asked);
}

void UpdateController::download(const UpdateItem& item, bool visible) {
    session_ = Session::downloading;
    userInitiated_ = visible;
    std::weak_ptr<bool> alive = alive_;
    downloadCancelled_ = false;
    if (visible)
        window_.showDownloading([this, alive] {
            if (!alive.lock())
                return;
            request_.cancel();
            // If the transfer is already over, cancelling the request comes too late, and this
            // flag tells `verified` to stop.
            downloadCancelled_ = true;
            window_.close();
        });
    auto file = privateDownloadFile();
    if (!file) {
        fail("The update couldn't be downloaded. Please try again later.");
        return;
    }
    // `item.length` caps the file, so a longer reply is not accepted. The time limit is ten times
    // that of a feed: 300 for a request timeout of 30.
    mac::WebRequest request{.url = item.url,
                            .timeout = environment_.requestTimeout * 10,
                            .destination = *file,
                            .maximumBytes = item.length};
    if (visible)
        request.progress = [this, alive](uint64_t got, uint64_t total) {
            if (alive.lock())
                window_.setProgress(got, total);
        };
    request_ = request.start([this, alive, item, file = *file, visible](mac::WebResponse response) {
        if (alive.lock())
            downloaded(item, file, response, visible);
    });
}

void UpdateController::downloaded(const UpdateItem& item, const fs::path& archive,
                                  const mac::WebResponse& response, bool visible) {
    std::error_code ec;
    // The file was made before the request began, so it is removed even when nothing arrived.
    if (!response.received || response.status != 200) {
        fs::remove(archive, ec);
        if (response.failure == mac::WebFailure::cancelled)
            endSession();
        else
            fail(
                "The update couldn't be downloaded completely, so it wasn't installed. Please try again "
                "later.");
        return;
    }
    const std::string key = mac::Bundle::main().infoString(publicKeyKey).value_or("");
    // The archive is as long as the server made it: it is checked off the main thread.
    std::weak_ptr<bool> alive = alive_;
    work_->async([this, alive, item, archive, key, visible] {
        const bool valid = UpdateInstaller::verify(archive, item, key);
        auto working = std::make_shared<mac::RealWork>(mac::RunLoop::main());
        mac::RunLoop::main().async([this, alive, item, archive, visible, valid, working] {
            if (alive.lock())
                verified(item, archive, valid, visible);
        });
    });
}

void UpdateController::verified(const UpdateItem& item, const fs::path& archive, bool valid, bool visible) {
    if (downloadCancelled_) {
        // Cancelled while the archive was being checked.
        std::error_code ec;
        fs::remove(archive, ec);
        endSession();
        return;
    }
    if (!valid) {
        std::error_code ec;
        fs::remove(archive, ec);
        fail(UpdateInstaller::damagedMessage);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    UpdateInstaller::unpack(archive, item, mac::Bundle::main().bundlePath(),
                            [this, alive, item, archive, visible](auto bundle, std::string message) {
                                // The archive is not needed any more, whether or not unpacking
                                // worked. If the controller is gone, no one else takes the
                                // unpacked bundle, so it is discarded here.
                                std::error_code removed;
                                fs::remove(archive, removed);
                                if (alive.lock())
                                    prepared(item, std::move(bundle), message, visible);
                                else if (bundle)
                                    UpdateInstaller::discard(*bundle);
                            });
}

void UpdateController::prepared(const UpdateItem& item, std::optional<UpdateInstaller::Prepared> bundle,
                                const std::string& message, bool visible) {
    if (!bundle) {
        fail(message);
        return;
    }
    prepared_ = std::move(bundle);
    // The session is not ended here: `item_` has to stay, since `check` takes the version from it
    // to show the window again.
    session_ = Session::ready;
    std::weak_ptr<bool> alive = alive_;
    auto install = [this, alive] {
        if (alive.lock())
            installNow();
    };
    // The application may take over the offer and call `install` itself; the window is then shown
    // only for a download that was visible to the user.
    const bool applicationOffers = delegate_.willInstallUpdateOnQuit(item, install);
    if (visible || !applicationOffers)
        window_.showReady(item.displayVersion, install, visible);
}

void UpdateController::installNow() {
    if (!prepared_)
        return;
    window_.close();
    const fs::path installed = mac::Bundle::main().bundlePath();
    const bool ok = UpdateInstaller::install(*prepared_, installed);
    // Emptied before the result is looked at, so that neither quitting nor the destructor handles
    // this bundle a second time.
    prepared_.reset();
    if (!ok) {
        // Raised so that `fail` shows the message even after a background download.
        userInitiated_ = true;
        fail(UpdateInstaller::installMessage);
        // Told after the session ended, so that the update stays offered.
        delegate_.preparedUpdateDiscarded();
        return;
    }
    session_ = Session::idle;
    UpdateInstaller::relaunch(installed);
    if (environment_.terminate)
        environment_.terminate();
}

// Quitting installs a waiting update without relaunching; after `installNow` there is nothing left
// to do here.
void UpdateController::applicationWillTerminate() {
    if (!prepared_)
        return;
    UpdateInstaller::install(*prepared_, mac::Bundle::main().bundlePath());
    prepared_.reset();
}

void UpdateController::fail(const std::string& message) {
    // Background sessions fail without a window; the flag must be read before `endSession` clears
    // it.
    if (userInitiated_)
        window_.showError(message);
    endSession();
}

void UpdateController::endSession() {
    session_ = Session::idle;
    userInitiated_ = false;
    item_.reset();
    // Told last, so that the delegate finds the session already idle.
    driverDelegate_.willFinishUpdateSession();
}

}  // namespace cv
