#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "main/core/fixes/Fix.h"
#include "platform/Preferences.h"

namespace cv {

// The settings file: which fixes are on, the options of a fixed table and the applications where
// Corvalen is off, as one JSON object marked with `format`. Usage counts, shortcuts, the pause
// and anything outside the table never travel in it. Main thread only.
namespace SettingsBackup {

inline constexpr std::string_view format = "com.corvalen.settings";

enum class Kind { boolean, string, integer, strings };

// The option keys a settings file carries, with the kind each value must have.
const std::map<std::string, Kind, std::less<>>& options();

// What a settings file holds.
struct Contents {
    std::map<Fix, bool> fixes;
    std::map<std::string, mac::PrefValue, std::less<>> options;
};

// The settings of `defaults` as the pretty-printed JSON settings file with sorted keys; each fix
// as stored there, or its default. Nothing when the JSON cannot be made.
std::optional<std::string> data(mac::Preferences defaults);

// The fixes and options of a settings file: only known fixes with Boolean values and known option
// keys whose values fit their kind. Nothing for bytes that are not a JSON object marked as a
// settings file, or that hold nothing usable.
std::optional<Contents> read(std::string_view bytes);

// Writes every option, then every fix as a Boolean under its raw value, into a domain of its own
// (the self-test's scratch suites); the import into the application's own switches is not
// built yet.
void apply(const Contents& contents, mac::Preferences defaults);

}  // namespace SettingsBackup

}  // namespace cv
