#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/onboarding/UpdateFeed.h"
#include "main/onboarding/UpdateInstaller.h"
#include "main/onboarding/UpdateWindow.h"
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/WebRequest.h"

namespace cv {

// One query parameter of the feed request, as the updater's delegate gives it.
struct FeedParameter {
    std::string key;
    std::string displayKey;
    std::string value;
    std::string displayValue;
};

// What the update framework asks and tells the application about update runs.
class UpdateControllerDelegate {
  public:
    virtual ~UpdateControllerDelegate() = default;
    virtual std::vector<FeedParameter> feedParameters(bool sendingSystemProfile) = 0;
    virtual void didNotFindUpdate() = 0;
    // The update is downloaded and will be installed on quit; `installNow` installs it at once
    // and relaunches. True: the application offers the immediate install itself.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    // The update handed over by `willInstallUpdateOnQuit` is gone (an install that failed): its
    // `installNow` does nothing any more.
    virtual void preparedUpdateDiscarded() = 0;
};

// What the framework's own windows ask and tell the application.
class UpdateUserDriverDelegate {
  public:
    virtual ~UpdateUserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) = 0;
    virtual void willFinishUpdateSession() = 0;
};

// The software-update framework's standard controller: reads the signed feed named in the
// bundle's information, checks on a daily schedule and when asked, downloads and verifies an
// update, shows its own windows, and installs on quit or at once. Its settings live in the
// application's preferences: "updateChecksAutomatically", "updateDownloadsAutomatically" and
// "updateLastCheckDate".
class UpdateController {
  public:
    // What the framework needs of the application around it.
    struct Environment {
        // Ends the application after an immediate install has started the new version.
        std::function<void()> terminate;
        // Whether the application is in immediate focus: active with a key window.
        std::function<bool()> immediateFocus;
        // Seconds a feed request may take; downloads get ten times as long.
        mac::TimeInterval requestTimeout = 30;
        mac::TimeInterval scheduleInterval = 86400;
    };

    // The bundle information keys of the feed's address and the key that verifies updates.
    static constexpr const char* feedURLKey = "CVUpdateFeedURL";
    static constexpr const char* publicKeyKey = "CVUpdatePublicKey";
    // The bundle's Boolean that lets an update check send the system profile.
    static constexpr const char* systemProfilingKey = "CVEnableSystemProfiling";

    UpdateController(UpdateControllerDelegate& delegate, UpdateUserDriverDelegate& driverDelegate,
                     Environment environment);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Starts the updater's own schedule.
    void start();
    // A check the user asked for: every stage shows in the framework's window.
    void checkForUpdates();
    // A check without a window unless an update is found and the application is in focus.
    void checkForUpdatesInBackground();
    bool canCheckForUpdates() const;
    bool sessionInProgress() const { return session_ != Session::idle; }
    // The application's delegate, which the framework asks for the feed parameters.
    UpdateControllerDelegate& delegate() { return delegate_; }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    std::optional<mac::Date> lastUpdateCheckDate() const;

    // Installs a downloaded update as the application quits.
    void applicationWillTerminate();

    UpdateWindow& window() { return window_; }

  private:
    enum class Session { idle, checking, pending, downloading, ready };

    void check(bool userInitiated);
    void received(mac::WebResponse response);
    // Goes on with the feed read off the main thread.
    void read(std::optional<UpdateFeed> feed);
    void found(const UpdateItem& item);
    void download(const UpdateItem& item, bool visible);
    void downloaded(const UpdateItem& item, const std::filesystem::path& archive,
                    const mac::WebResponse& response, bool visible);
    // Goes on with the archive checked off the main thread.
    void verified(const UpdateItem& item, const std::filesystem::path& archive, bool valid, bool visible);
    void prepared(const UpdateItem& item, std::optional<UpdateInstaller::Prepared> bundle,
                  const std::string& message, bool visible);
    void installNow();
    void fail(const std::string& message);
    void endSession();
    std::string feedAddress() const;

    UpdateControllerDelegate& delegate_;
    UpdateUserDriverDelegate& driverDelegate_;
    Environment environment_;
    UpdateWindow window_;
    Session session_ = Session::idle;
    bool userInitiated_ = false;
    mac::WebTask request_;
    std::optional<UpdateItem> item_;
    std::optional<UpdateInstaller::Prepared> prepared_;
    mac::TimerRef schedule_;
    // Counts the feeds read, so that a reading the user cancelled is dropped.
    uint64_t checkNumber_ = 0;
    bool readingFeed_ = false;
    // The user cancelled the download window; a check of the archive still running ends there.
    bool downloadCancelled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Work that grows with what the server sends; destroyed first, so it waits for its blocks.
    std::unique_ptr<mac::DispatchQueue> work_ = std::make_unique<mac::DispatchQueue>("com.corvalen.updates");
};

}  // namespace cv
