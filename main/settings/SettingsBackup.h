#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "main/core/fixes/Fix.h"
#include "platform/Clock.h"
#include "platform/PrefValue.h"
#include "platform/Preferences.h"

namespace cv {

class FixSwitches;

// The settings file: which fixes are on, a fixed table of options and the apps where Corvalen is
// off, written to a JSON file and read back. Reading checks every value before anything is
// written; applying writes the application's domain in one atomic replacement and only then
// starts or stops the fixes whose switch changed. Main thread only.
class SettingsBackup {
  public:
    static constexpr std::string_view format = "com.corvalen.settings";
    // The largest file an import reads.
    static constexpr size_t maxFileSize = 1024 * 1024;

    enum class Kind { boolean, string, integer, strings };
    struct Option {
        std::string_view key;
        Kind kind;
        // The only values a text or number option may take; empty for any.
        std::vector<std::string> values;
    };
    // The options a file carries, in key order.
    static const std::vector<Option>& options();

    // What a file asks for, every value checked.
    struct Contents {
        std::map<Fix::Value, bool> fixes;
        mac::PrefValue::Dictionary options;
        // A member of the file that is not applied, and why.
        struct Skipped {
            std::string name;
            std::string reason;
            bool operator==(const Skipped&) const = default;
        };
        std::vector<Skipped> skipped;
        // The file's version when it is newer than the running application's.
        std::optional<std::string> newerVersion;
    };
    // The most skipped members the import's confirmation names one by one.
    static constexpr size_t maxSkippedShown = 10;
    // What the import's confirmation adds about `contents`: a file from a newer version, and
    // the members left out with the reason for each (then how many more there are).
    static std::string importNotes(const Contents& contents);

    // What the running application takes part in when settings are applied to its own domain.
    struct Live {
        FixSwitches& switches;
        // Run before the domain is read: waits for writes other threads still have queued, so
        // the replacement cannot undo them.
        std::function<void()> beforeWrite;
        // Run after the write: the excluded list, appearance and pinned windows follow it.
        std::function<void()> excludedChanged;
        std::function<void()> restylePins;
    };

    // The file's top-level object for `defaults`; with `switches` the fixes are read from them
    // (Finder's two from Finder's preferences), else from `defaults`.
    static nlohmann::json snapshot(mac::Preferences defaults, mac::Date now,
                                   const FixSwitches* switches = nullptr);
    // The snapshot as pretty-printed JSON with its keys sorted at every level.
    static std::string data(mac::Preferences defaults, mac::Date now, const FixSwitches* switches = nullptr);
    // The checked contents of a file, or nothing when it is not a usable settings file.
    static std::optional<Contents> read(std::string_view bytes);
    // Writes `contents` into `defaults` in one replacement of the domain; with `live`, then
    // switches the fixes whose state changed. Nothing on success, else why it failed, and the
    // domain is as it was.
    static std::optional<std::string> apply(const Contents& contents, mac::Preferences defaults,
                                            const Live* live = nullptr);

    // The reading of a chosen file: its checked contents, or nothing (without reading it when it
    // is not a regular file of at most `maxFileSize` bytes).
    static std::optional<Contents> readFile(const std::filesystem::path& path);

    // The save-panel flow of "Export…".
    static void exportSettings(const FixSwitches& switches);
    // The open-panel flow of "Import…": choose, check, confirm, apply; `then` runs only after
    // the settings were applied.
    static void importFromFile(const Live& live, const std::function<void()>& then);
};

}  // namespace cv
