/*
 * Turns the stored settings into a JSON file and back. An export goes from snapshot through data
 * to an atomic write; an import goes from readFile to read, which sorts the file into accepted
 * values and skipped members, then through a confirmation to apply. The options table drives both
 * directions: snapshot writes only the option keys listed there and read accepts only those.
 * Contents is what reading hands to applying, so apply relies on read having checked the values
 * and does not check them again.
 */
#include "main/settings/SettingsBackup.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "main/core/app/BreakTable.h"
#include "main/core/app/OutsideText.h"
#include "main/core/app/VersionOrder.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/look/AppAppearance.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SavePanel.h"

namespace cv {

namespace {

using json = nlohmann::json;
using Kind = SettingsBackup::Kind;

// The longest text a file may give an option.
constexpr size_t maxTextLength = 99;

template <class T, size_t N, class F>
std::vector<std::string> rawValues(const std::array<T, N>& all, F raw) {
    std::vector<std::string> out;
    for (const T& value : all)
        out.emplace_back(raw(value));
    return out;
}

// An excluded-apps list as a file gives it: its first `ExcludedApps::maxCount` app identifiers in
// the file's order, then kept as the application keeps its own list. What is left out (an entry
// that is no app identifier, the apps beyond the first ones) is added to `leftOut` in words.
mac::PrefValue appList(const json& value, std::vector<std::string>& leftOut) {
    std::vector<std::string> list;
    // Apps refused for lack of room are only counted, giving one note for all of them instead of
    // one each.
    size_t beyond = 0;
    for (const json& item : value) {
        const std::optional<std::string> id =
            item.is_string() ? std::optional<std::string>(item.get<std::string>()) : std::nullopt;
        // Cleaning a list of one shows whether the application would keep this entry: an empty
        // result means it would drop it. Text that is well formed and still dropped is reported as
        // Corvalen itself; anything else, numbers and nested values included, as no app
        // identifier.
        if (!id || ExcludedApps::cleaned({*id}).empty()) {
            const std::string shown =
                id ? "\u201c" + OutsideText::bounded(*id) + "\u201d" : OutsideText::bounded(item.dump());
            leftOut.push_back(shown + (id && ExcludedApps::isWellFormed(*id) ? " is Corvalen itself"
                                                                             : " isn't an app identifier"));
            continue;
        }
        // A repeat of an app already taken is passed over without a note, and before the limit is
        // tested, so in a full list it is not counted as one app too many.
        if (std::find(list.begin(), list.end(), *id) != list.end())
            continue;
        if (list.size() == ExcludedApps::maxCount)
            ++beyond;
        else
            list.push_back(*id);
    }
    if (beyond > 0)
        leftOut.push_back(std::to_string(beyond) + (beyond == 1 ? " app" : " apps") + " after the first " +
                          std::to_string(ExcludedApps::maxCount) + ", the most Corvalen keeps");
    list = ExcludedApps::cleaned(std::move(list));
    return mac::PrefValue(mac::PrefValue::List(list.begin(), list.end()));
}

// The value of an option as a file gives it, checked against the option; nothing when it may
// not be stored. A list's entries that are left out are named in `leftOut`.
std::optional<mac::PrefValue> checked(const SettingsBackup::Option& option, const json& value,
                                      std::vector<std::string>& leftOut) {
    const auto allowed = [&](const std::string& text) {
        return option.values.empty() ||
               std::find(option.values.begin(), option.values.end(), text) != option.values.end();
    };
    switch (option.kind) {
        case Kind::boolean:
            // Only true and false: a number is not a switch.
            if (value.is_boolean())
                return mac::PrefValue(value.get<bool>());
            return std::nullopt;
        case Kind::integer:
            // Choices are held as text, so the number is compared in decimal: 4 becomes "4" and is
            // found among "2", "4" and "6", while 5 is refused. A 4.0 in the file is refused as
            // well, because the parser keeps it as a floating-point number.
            if (value.is_number_integer() && allowed(std::to_string(value.get<int64_t>())))
                return mac::PrefValue(value.get<int64_t>());
            return std::nullopt;
        case Kind::string: {
            if (!value.is_string())
                return std::nullopt;
            auto text = value.get<std::string>();
            if (text.size() > maxTextLength || !allowed(text))
                return std::nullopt;
            return mac::PrefValue(std::move(text));
        }
        case Kind::strings:
            if (!value.is_array())
                return std::nullopt;
            // An array is never refused as a whole: bad entries are named in leftOut and the rest
            // is stored, so a list can be accepted and still produce notes.
            return appList(value, leftOut);
    }
    return std::nullopt;
}

// Why `checked` refused an option's value, in words for the import's confirmation.
std::string backupRefusal(const SettingsBackup::Option& option, const json& value) {
    // The cases test in the same order as checked does, so the reason given is the first test that
    // failed there. A rule changed in one function has to change in the other, or the confirmation
    // would explain a refusal wrongly.
    switch (option.kind) {
        case Kind::boolean:
            return "not on or off";
        case Kind::integer:
            return value.is_number_integer() ? "not one of its choices" : "not a whole number";
        case Kind::string:
            if (!value.is_string())
                return "not text";
            if (value.get_ref<const std::string&>().size() > maxTextLength)
                return "longer than " + std::to_string(maxTextLength) + " characters";
            return "\u201c" + OutsideText::bounded(value.get_ref<const std::string&>()) +
                   "\u201d isn't one of its choices";
        case Kind::strings:
            return "not a list of apps";
    }
    return "not a setting Corvalen has";
}

// A stored option value as JSON; nothing for a type a file cannot hold.
std::optional<json> toJSON(const mac::PrefValue& value) {
    // The accessors are asked in turn and the first to answer decides the JSON type, with booleans
    // ahead of numbers so that a switch is written as true or false, which is what checked demands
    // on the way back.
    if (auto b = value.asBool())
        return json(*b);
    if (auto i = value.asInt())
        return json(*i);
    if (auto r = value.asReal())
        return json(*r);
    if (const std::string* t = value.asText())
        return json(*t);
    if (auto list = value.asList()) {
        json out = json::array();
        for (const auto& item : *list)
            if (const std::string* t = item.asText())
                out.push_back(*t);
        return out;
    }
    return std::nullopt;
}

std::string isoDate(mac::Date date) {
    // Rounding down rather than towards zero keeps times before 1970 in the right second: -0.5
    // becomes -1, which is 23:59:59 on the last day of 1969, where a plain cast would give 0.
    const auto t = static_cast<std::time_t>(std::floor(date.sinceEpoch));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buffer, n);
}

void alert(const std::string& message, const std::string& information) {
    mac::Alert a;
    a.messageText = message;
    a.informativeText = information;
    a.runModal();
}

}  // namespace

const std::vector<SettingsBackup::Option>& SettingsBackup::options() {
    static const std::vector<Option> table = [] {
        return std::vector<Option>{
            {"altTabAnimate", Kind::boolean, {}},
            {"altTabPreviews", Kind::boolean, {}},
            {"altTabSearch", Kind::boolean, {}},
            {"altTabUseCommand", Kind::boolean, {}},
            {"altTabWindowlessApps", Kind::boolean, {}},
            {"appearance", Kind::string,
             rawValues(AppAppearance::allCases, [](AppAppearance a) { return a.rawValue(); })},
            {"crashReports", Kind::string, {"ask", "always", "never"}},
            {"dockPreviewSize", Kind::string, {"small", "medium", "large"}},
            {"excludedApps", Kind::strings, {}},
            {"keepOnTopBorder", Kind::boolean, {}},
            {"keepOnTopColour",
             Kind::string,
             {"accent", "blue", "purple", "pink", "red", "orange", "yellow", "green", "graphite"}},
            {"keepOnTopSound", Kind::boolean, {}},
            {"keepOnTopThickness", Kind::integer, {"2", "4", "6"}},
            {"livePreviews", Kind::boolean, {}},
            {"showAllDescriptions", Kind::boolean, {}},
            {"taskManagerAlwaysOnTop", Kind::boolean, {}},
            {"taskManagerCPUMeter", Kind::boolean, {}},
            {"taskManagerStartPage", Kind::string, {"processes", "performance", "startup", "lastUsed"}},
            {"taskManagerUpdateSpeed", Kind::string, {"high", "normal", "low", "paused"}},
            // The welcome guide's answer to how the user comes to the Mac.
            {"usage", Kind::string, {"both", "switched"}},
        };
    }();
    return table;
}

// Fixes and options are treated differently. Each fix gets an entry, taking its default when
// nothing is stored, so the file states the full set of switches; an option appears only if it has
// a stored value of a type toJSON can carry. An option missing from the file is therefore left
// alone by a later import.
json SettingsBackup::snapshot(mac::Preferences defaults, mac::Date now, const FixSwitches* switches) {
    json fixes = json::object();
    for (Fix fix : Fix::allCases) {
        const std::string key(fix.rawValue());
        fixes[key] = switches ? switches->isSwitchedOn(fix) : defaults.boolean(key).value_or(fix.defaultOn());
    }
    json stored = json::object();
    for (const Option& option : options())
        if (auto value = defaults.value(option.key))
            if (auto j = toJSON(*value))
                stored[std::string(option.key)] = *j;
    return {{"format", format},
            {"version", mac::Bundle::main().shortVersion().value_or("?")},
            {"exported", isoDate(now)},
            {"fixes", fixes},
            {"options", stored}};
}

std::string SettingsBackup::data(mac::Preferences defaults, mac::Date now, const FixSwitches* switches) {
    // nlohmann's objects keep their keys sorted, at every level.
    return snapshot(defaults, now, switches).dump(2) + "\n";
}

// Reads in passes: the marker, the fixes, the options, then leftover top-level members. One bad
// member does not spoil the file; it is put in skipped with a reason and the reading goes on.
std::optional<SettingsBackup::Contents> SettingsBackup::read(std::string_view bytes) {
    // A file nested more deeply than settings ever are is refused before a tree is built.
    if (!OutsideText::nestsWithin(bytes))
        return std::nullopt;
    // The false turns exceptions off: malformed text gives a discarded value, tested on the next
    // line, instead of a throw.
    const json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto marker = root.find("format");
    // The type is tested before get, which would throw on a marker that is not text.
    if (marker == root.end() || !marker->is_string() || marker->get<std::string>() != format)
        return std::nullopt;
    Contents contents;
    const auto skip = [&](const std::string& name, std::string why) {
        contents.skipped.push_back({OutsideText::bounded(name), std::move(why)});
    };
    if (auto fixes = root.find("fixes"); fixes != root.end() && fixes->is_object()) {
        for (const auto& [name, value] : fixes->items()) {
            auto fix = Fix::fromRawValue(name);
            if (fix && value.is_boolean())
                contents.fixes[*fix] = value.get<bool>();
            else
                skip(name, fix ? "not on or off" : "not a fix Corvalen has");
        }
    }
    if (auto given = root.find("options"); given != root.end() && given->is_object()) {
        for (const auto& [name, value] : given->items()) {
            auto option = std::find_if(options().begin(), options().end(),
                                       [&](const Option& known) { return known.key == name; });
            std::vector<std::string> leftOut;
            if (option == options().end())
                skip(name, "not a setting Corvalen has");
            else if (auto stored = checked(*option, value, leftOut))
                contents.options.insert_or_assign(name, std::move(*stored));
            else
                skip(name, backupRefusal(*option, value));
            // These notes can come on top of a stored value: an excludedApps list of one proper
            // identifier and the number 5 is stored with one app and also adds one skipped entry,
            // under the option's own name.
            for (std::string& why : leftOut)
                skip(name, std::move(why));
        }
    }
    for (const auto& [name, value] : root.items())
        if (name != "format" && name != "version" && name != "exported" && name != "fixes" &&
            name != "options" && !BreakTable::isBroken(FeatureBreak::backupUnknownMember))
            skip(name, "not a setting Corvalen has");
    // The version only feeds a remark in the confirmation; a file without one, or with a newer
    // one, is still accepted. When the bundle has no version, "0" stands for the running one.
    if (auto version = root.find("version"); version != root.end() && version->is_string()) {
        const std::string current = mac::Bundle::main().shortVersion().value_or("0");
        if (VersionOrder::compare(version->get_ref<const std::string&>(), current) > 0)
            contents.newerVersion = OutsideText::bounded(version->get_ref<const std::string&>());
    }
    // A file with the right marker but nothing that can be applied counts as unusable, and its
    // skipped notes go with it.
    if (contents.fixes.empty() && contents.options.empty())
        return std::nullopt;
    return contents;
}

std::optional<SettingsBackup::Contents> SettingsBackup::readFile(const std::filesystem::path& path) {
    const mac::FileManager::ReadResult file = mac::FileManager::readRegularFile(path, maxFileSize);
    if (!file.bytes)
        return std::nullopt;
    return read(*file.bytes);
}

// The steps depend on their order: compare, let queued writes finish, read the domain, write it,
// then act. A refused write returns before any fix has been switched, so the stored settings and
// the running fixes are both left as they were.
std::optional<std::string> SettingsBackup::apply(const Contents& contents, mac::Preferences defaults,
                                                 const Live* live) {
    // The fixes whose state changes, judged before anything is written.
    std::vector<std::pair<Fix, bool>> changed;
    for (const auto& [value, on] : contents.fixes) {
        const Fix fix(value);
        // Without live switches this reads the stored value, so it has to happen while the old one
        // is in place; after the write it would equal the wanted state and no fix would seem
        // changed.
        const bool now = live ? live->switches.isSwitchedOn(fix)
                              : defaults.boolean(fix.rawValue()).value_or(fix.defaultOn());
        if (now != on)
            changed.emplace_back(fix, on);
    }

    if (live && live->beforeWrite)
        live->beforeWrite();
    // The domain as it is, with every imported value on top, written in one go.
    mac::PrefValue::Dictionary domain =
        mac::Preferences::persistentDomain(defaults.name()).value_or(mac::PrefValue::Dictionary{});
    // The write replaces the whole domain, so starting from its present content is what keeps the
    // keys the file does not mention.
    for (const auto& [key, value] : contents.options)
        domain.insert_or_assign(key, value);
    // Only the switches that change are written: one already in the wanted state is not touched,
    // so a switch left at its default goes on following the default.
    for (const auto& [fix, on] : changed)
        if (!live || !live->switches.isExternal(fix))
            domain.insert_or_assign(std::string(fix.rawValue()), mac::PrefValue(on));
    // The system takes the whole domain at once or refuses it at once; it never says whether
    // its file reached the disk, so a refusal is the only failure there is to report.
    if (!mac::Preferences::setPersistentDomain(defaults.name(), domain))
        return "Your settings couldn't be written, so nothing was changed. Check that your "
               "Preferences folder can be written to.";
    mac::Preferences::flush();
    if (!live)
        return std::nullopt;

    // Only now does anything start or stop, and only what changed.
    for (const auto& [fix, on] : changed) {
        // With live switches an external fix was left out of the domain above, so setOn is what
        // changes it. The others are already stored, and storedElsewhere lets the switches catch
        // up with that value.
        if (live->switches.isExternal(fix))
            live->switches.setOn(fix, on);
        else
            live->switches.storedElsewhere(fix);
    }
    // This call and the appearance one below go by the key being in the file, not by its value
    // being different, so importing an unchanged list still runs excludedChanged.
    if (contents.options.contains(std::string(ExcludedApps::key)) && live->excludedChanged)
        live->excludedChanged();
    if (contents.options.contains(std::string(AppAppearance::key)))
        AppAppearance::apply();
    if (live->restylePins)
        live->restylePins();
    return std::nullopt;
}

void SettingsBackup::exportSettings(const FixSwitches& switches) {
    // Taken before the panel opens, so the file holds the settings as they were when the export
    // began, whatever changes while the panel is up.
    const std::string bytes = data(mac::Preferences::standard(), mac::mainLoop().now(), &switches);
    mac::SavePanel panel;
    panel.title = "Export Corvalen Settings";
    panel.nameFieldStringValue = "Corvalen Settings.json";
    panel.allowedExtensions = {"json"};
    mac::RunningApplication::current().activate();
    if (panel.runModal() != mac::PanelResponse::ok || panel.path().empty())
        return;
    if (!mac::writeFileAtomically(panel.path(), bytes))
        alert("Couldn't save the settings",
              "The file “" + std::filesystem::path(panel.path()).filename().string() +
                  "” couldn't be written. Check that you may save in that folder and that there is room.");
}

std::string SettingsBackup::importNotes(const Contents& contents) {
    std::string notes;
    if (contents.newerVersion)
        notes += "\n\nThis file comes from a newer version of Corvalen (" + *contents.newerVersion +
                 "), so some of its settings may not apply here.";
    if (contents.skipped.empty())
        return notes;
    notes += contents.skipped.size() == 1 ? "\n\nThis part of the file is left out:"
                                          : "\n\nThese parts of the file are left out:";
    // With 13 skipped members and a maxSkippedShown of 10, ten are listed and the last line reads
    // "and 3 more".
    const size_t shown = std::min(contents.skipped.size(), maxSkippedShown);
    for (size_t i = 0; i < shown; ++i)
        notes += "\n\u2022 " + contents.skipped[i].name + ": " + contents.skipped[i].reason;
    if (contents.skipped.size() > shown)
        notes += "\nand " + std::to_string(contents.skipped.size() - shown) + " more";
    return notes;
}

void SettingsBackup::importFromFile(const Live& live, const std::function<void()>& then) {
    mac::OpenPanel panel;
    panel.title = "Import Corvalen Settings";
    panel.allowedExtensions = {"json"};
    mac::RunningApplication::current().activate();
    if (panel.runModal() != mac::PanelResponse::ok || panel.path().empty())
        return;
    // The file is read once, just below. The confirmation describes those contents and apply gets
    // the same ones, so a change to the file while the alert is open has no effect.
    const std::filesystem::path path = panel.path();
    const std::optional<Contents> contents = readFile(path);
    if (!contents) {
        alert("This isn't a Corvalen settings file",
              "Choose a file made with Export… in Corvalen's Settings › General.");
        return;
    }
    mac::Alert confirm;
    confirm.alertStyle = mac::AlertStyle::warning;
    confirm.messageText = "Replace your settings with the ones in “" + path.filename().string() + "”?";
    confirm.informativeText =
        "Which fixes are on, their options and the apps where Corvalen is off are replaced. To keep your "
        "current settings, export them first." +
        importNotes(*contents);
    // The order of the buttons matters: the test below takes the first one added as consent, so
    // Replace has to stay ahead of Cancel.
    confirm.addButton("Replace").setHasDestructiveAction(true);
    confirm.addButton("Cancel");
    if (confirm.runModal() != mac::AlertResponse::firstButton)
        return;
    if (auto failure = apply(*contents, mac::Preferences::standard(), &live)) {
        alert("Couldn't import the settings", *failure);
        return;
    }
    if (then)
        then();
}

}  // namespace cv
