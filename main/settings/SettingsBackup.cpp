#include "main/settings/SettingsBackup.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Bundle.h"
#include "platform/Clock.h"

namespace cv::SettingsBackup {

namespace {

constexpr size_t longestString = 99;
constexpr size_t mostStrings = 200;

std::string exportedAt(mac::Date when) {
    const auto seconds = static_cast<std::time_t>(when.sinceEpoch);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A stored value as JSON; nothing for kinds a settings file cannot hold.
std::optional<nlohmann::json> toJSON(const mac::PrefValue& value) {
    if (auto b = value.asBool())
        return *b;
    if (auto i = value.asInt())
        return *i;
    if (auto r = value.asReal())
        return *r;
    if (const auto* t = value.asText())
        return *t;
    if (const auto* list = value.asList()) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& entry : *list)
            if (auto inner = toJSON(entry))
                array.push_back(*inner);
        return array;
    }
    return std::nullopt;
}

// The value of an option if it fits its kind.
std::optional<mac::PrefValue> fitting(const nlohmann::json& value, Kind kind) {
    switch (kind) {
        case Kind::boolean:
            if (value.is_boolean())
                return mac::PrefValue(value.get<bool>());
            break;
        case Kind::integer:
            if (value.is_number_integer())
                return mac::PrefValue(value.get<int64_t>());
            break;
        case Kind::string:
            if (value.is_string() && value.get_ref<const std::string&>().size() <= longestString)
                return mac::PrefValue(value.get<std::string>());
            break;
        case Kind::strings:
            if (value.is_array() &&
                std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_string(); })) {
                mac::PrefValue::List list;
                for (const auto& entry : value) {
                    if (list.size() == mostStrings)
                        break;
                    list.emplace_back(entry.get<std::string>());
                }
                return mac::PrefValue(std::move(list));
            }
            break;
    }
    return std::nullopt;
}

}  // namespace

const std::map<std::string, Kind, std::less<>>& options() {
    static const std::map<std::string, Kind, std::less<>> table = {
        {"altTabAnimate", Kind::boolean},
        {"altTabSearch", Kind::boolean},
        {"altTabPreviews", Kind::boolean},
        {"altTabUseCommand", Kind::boolean},
        {"altTabWindowlessApps", Kind::boolean},
        {"livePreviews", Kind::boolean},
        {"dockPreviewSize", Kind::string},
        {"crashReports", Kind::string},
        {"showAllDescriptions", Kind::boolean},
        {"keepOnTopBorder", Kind::boolean},
        {"keepOnTopColour", Kind::string},
        {"keepOnTopSound", Kind::boolean},
        {"keepOnTopThickness", Kind::integer},
        {"excludedApps", Kind::strings},
        {"usage", Kind::string},
        {"taskManagerAlwaysOnTop", Kind::boolean},
        {"taskManagerStartPage", Kind::string},
        {"taskManagerUpdateSpeed", Kind::string},
        {"taskManagerCPUMeter", Kind::boolean},
        {"appearance", Kind::string},
    };
    return table;
}

std::optional<std::string> data(mac::Preferences defaults) {
    nlohmann::json fixes = nlohmann::json::object();
    for (Fix fix : Fix::allCases)
        fixes[std::string(fix.rawValue())] = defaults.boolean(fix.rawValue()).value_or(fix.defaultOn());
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [key, kind] : options())
        if (auto value = defaults.value(key))
            if (auto asJSON = toJSON(*value))
                stored[key] = *asJSON;
    // nlohmann's object keeps its keys sorted, so the file's keys are sorted at every level.
    const nlohmann::json file = {{"format", std::string(format)},
                                 {"version", mac::Bundle::main().shortVersion().value_or("?")},
                                 {"exported", exportedAt(mac::RealClock().now())},
                                 {"fixes", fixes},
                                 {"options", stored}};
    try {
        return file.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<Contents> read(std::string_view bytes) {
    const nlohmann::json file = nlohmann::json::parse(bytes, nullptr, false);
    if (file.is_discarded() || !file.is_object())
        return std::nullopt;
    const auto mark = file.find("format");
    if (mark == file.end() || !mark->is_string() || mark->get_ref<const std::string&>() != format)
        return std::nullopt;
    Contents contents;
    if (const auto fixes = file.find("fixes"); fixes != file.end() && fixes->is_object())
        for (const auto& [name, value] : fixes->items())
            if (auto fix = Fix::fromRawValue(name); fix && value.is_boolean())
                contents.fixes.insert_or_assign(*fix, value.get<bool>());
    if (const auto stored = file.find("options"); stored != file.end() && stored->is_object())
        for (const auto& [key, value] : stored->items())
            if (const auto kind = options().find(key); kind != options().end())
                if (auto fits = fitting(value, kind->second))
                    contents.options.insert_or_assign(key, std::move(*fits));
    if (contents.fixes.empty() && contents.options.empty())
        return std::nullopt;
    return contents;
}

void apply(const Contents& contents, mac::Preferences defaults) {
    for (const auto& [key, value] : contents.options)
        defaults.set(key, value);
    std::vector<std::pair<std::string_view, Fix>> byName;
    for (const auto& [fix, on] : contents.fixes)
        byName.emplace_back(fix.rawValue(), fix);
    std::sort(byName.begin(), byName.end());
    for (const auto& [name, fix] : byName)
        defaults.set(name, contents.fixes.at(fix));
}

}  // namespace cv::SettingsBackup
