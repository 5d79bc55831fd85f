#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"

namespace cv {

// Corvalen's own crashes: fatal signals and uncaught exceptions are written to a log in the
// user's Logs folder; the next launch keeps a non-empty log as the pending one and, a few
// seconds later, sends it, deletes it or asks, as the user chose.
class CrashReports {
  public:
    enum class Choice { ask, always, never };
    static constexpr std::array<Choice, 3> allCases = {Choice::ask, Choice::always, Choice::never};
    static std::string_view rawValue(Choice choice);
    static std::string_view title(Choice choice);

    static constexpr std::string_view choiceKey = "crashReports";
    // What the pending log's send reads of it at most; the report carries 4,500 characters.
    static constexpr size_t maxPendingBytes = 64 * 1024;
    static constexpr size_t reportCharacters = 4500;

    struct Environment {
        mac::RunLoop& loop;
        std::function<bool()> selfTestRunning;
        double timeout = 60;
    };

    explicit CrashReports(Environment environment);
    ~CrashReports();
    CrashReports(const CrashReports&) = delete;
    CrashReports& operator=(const CrashReports&) = delete;

    // The standing choice; anything unknown reads as `ask`.
    static Choice choice();
    static void setChoice(Choice choice);

    static std::filesystem::path folder();
    static std::filesystem::path current();
    static std::filesystem::path pending();

    // Once per launch: keeps a non-empty log of the last run as the pending log, opens a fresh
    // log, installs the crash handlers and schedules the offer 5 seconds later.
    void start();
    // No offer this launch (a silent uninstall); the pending log stays.
    void withholdOffer();
    // Whether `start` ran in this process.
    bool started() const { return started_; }
    // Sends, deletes or offers the pending log.
    void offerPending();
    // The offer to send a report, as `offerPending` asks it: Send Report, Don't Send, and a box
    // that keeps the answer.
    static mac::Alert offer();
    static bool hasPending();
    // The anonymous report of a log: only what the offer promises. Paths (a file named in an
    // exception's reason, the home folder) become "<path>", frames name their image by file
    // name, and the user's name is left out.
    static nlohmann::json report(const std::string& log);
    static std::string scrubbed(const std::string& log, const std::filesystem::path& home);
    static void discard();

  private:
    void send(const std::string& log);

    Environment environment_;
    bool started_ = false;
    int fd_ = -1;
    mac::TimerRef offerTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
