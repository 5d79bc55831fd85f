#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv {
class AppDelegate;
}

namespace mac::sim {

// Corvalen as the runner starts and ends it: the only place where the runner calls into the
// application, so that a change of the application's entry touches this file alone.
class CorvalenProcess {
  public:
    CorvalenProcess();
    ~CorvalenProcess();

    // Makes the application and runs its launch sequence, as a Mac does once the process started.
    void start();
    // The application was opened again while it runs (the Dock, "open -b").
    void reopen();
    // Whether the application runs (started and not yet terminated).
    bool isRunning() const { return app_ != nullptr; }
    // True once the application asked to end (its Quit).
    bool wantsToQuit() const;
    // Asks the application to quit, as a quit from outside does: a self-test in progress stops
    // at once and ends first.
    void askToQuit();
    // The status the application asked the process to end with.
    int exitStatus() const;
    // Ends the application once: its terminate path runs (usage saved, preferences flushed), then
    // the application goes, with its taps and windows, before the simulated desktop does.
    void terminate();

    // Puts a test build's named feature break in force; false when this build has no breaks or
    // none of that name.
    static bool breakFeature(const std::string& name);
    // Tells `callback` each line the self-test writes to its log, as it is written.
    void watchSelfTest(std::function<void(const std::string& line)> callback);
    // The result names a self-test of the parts (comma-separated; all and the feature checks
    // when absent) declares, in order.
    std::vector<std::string> declaredSelfTestNames(
        const std::optional<std::string>& parts = std::nullopt) const;
    // The keys of Corvalen's preferences a complete self-test run stores for the next one (how
    // long each step took).
    static std::vector<std::string> keysARunStores();
    // The result names the feature checks declare when run on their own ("featurecheck").
    std::vector<std::string> declaredFeatureCheckNames() const;
    // Tells each line of the UI explorer's log as it is written.
    void watchExplorer(std::function<void(const std::string& line)> callback);

  private:
    std::unique_ptr<cv::AppDelegate> app_;
};

}  // namespace mac::sim
