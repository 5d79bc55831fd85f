/*
 * Saves the desktop's icons, arrangement and settings as one JSON object, and puts them back from
 * the file. While the journal is open, each item noted or dropped rewrites the file at once, so
 * the disk keeps up with the Desktop. Restoring reads the file rather than memory, which lets a
 * later launch finish what an earlier one began. The whole file is checked into a Plan before
 * anything is applied; then items go first, settings next and icons last, as only the icons may
 * have to wait for Finder.
 */
#include "main/selftest/DesktopJournal.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>

#include "main/core/fixes/Fix.h"
#include "main/finder/DesktopArrange.h"
#include "main/selftest/RestoreJournal.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"

namespace cv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The settings of the desktop order that a change may touch, in Corvalen's own domain.
std::vector<std::string> settingKeys() {
    // Both begin and planFrom walk this list, so a key added here is saved and restored alike.
    return {std::string(Fix(Fix::desktopTopLeft).rawValue()), DesktopArrange::autoArrangeKey,
            DesktopArrange::knownIconsKey};
}

// Only an item strictly inside the Desktop folder is ever removed.
bool isOnDesktop(const fs::path& item) {
    // Works on the path's text alone, so it can judge an item that does not exist yet. Below the
    // Desktop folder "a.txt" passes, "a/b.txt" has two parts and fails, and "../b" starts with
    // ".." and fails; the folder itself comes out as "." and fails.
    const fs::path relative =
        item.lexically_normal().lexically_relative(DesktopArrange::desktopURL().lexically_normal());
    return item.is_absolute() && !relative.empty() && relative != "." && *relative.begin() != ".." &&
           std::distance(relative.begin(), relative.end()) == 1;
}

// An icon's place as the journal holds it.
struct Place {
    std::string name;
    mac::Point position;
};

// A journal checked and decoded in full. The two flags tell a missing section from an empty one: a
// journal waiting for Finder has icons but no settings, and its settings must then be left alone.
struct Plan {
    std::vector<fs::path> items;
    // An empty value means that the key was absent and is to be removed, not skipped.
    std::vector<std::pair<std::string, std::optional<mac::PrefValue>>> settings;
    bool hasSettings = false;
    std::vector<Place> icons;
    std::string arrangement;
    bool hasIcons = false;
};

std::optional<Plan> planFrom(const json& j) {
    // Compared as JSON: a format of another type is no journal of ours, never a thrown error.
    if (!j.is_object() || !j.contains("format") || j["format"] != json(1))
        return std::nullopt;
    Plan plan;
    // A missing list counts as empty, since a journal that waits for Finder has none. A single
    // path outside the Desktop refuses the whole journal.
    for (const auto& item : j.value("items", json::array())) {
        if (!item.is_string() || !isOnDesktop(fs::path(item.get<std::string>())))
            return std::nullopt;
        plan.items.emplace_back(item.get<std::string>());
    }
    if (j.contains("settings")) {
        if (!j["settings"].is_object())
            return std::nullopt;
        plan.hasSettings = true;
        for (const auto& key : settingKeys()) {
            const json& stored = j["settings"].value(key, json());
            std::optional<mac::PrefValue> value;
            if (!stored.is_null()) {
                // Null was handled above as "absent"; any other value that cannot be decoded
                // refuses the journal, so that settings are not put back in part.
                value = RestoreJournal::decodeValue(stored);
                if (!value)
                    return std::nullopt;
            }
            plan.settings.emplace_back(key, std::move(value));
        }
    }
    if (j.contains("icons")) {
        if (!j["icons"].is_array() || !j.value("arrangement", json()).is_string())
            return std::nullopt;
        plan.hasIcons = true;
        plan.arrangement = j["arrangement"].get<std::string>();
        for (const auto& icon : j["icons"]) {
            if (!icon.is_object() || !icon.value("name", json()).is_string() ||
                !icon.value("x", json()).is_number() || !icon.value("y", json()).is_number())
                return std::nullopt;
            plan.icons.push_back(
                {icon["name"].get<std::string>(), {icon["x"].get<double>(), icon["y"].get<double>()}});
        }
    }
    return plan;
}

// Whether the desktop differs from the journalled one: an icon more than 2 points from its
// place, or another arrangement.
bool moved(const DesktopScripting::Desktop& now, const Plan& plan) {
    if (now.arrangement != plan.arrangement)
        return true;
    // Icons are matched by name, and one that is no longer on the desktop does not count as moved.
    // Against a stored x of 100, 102 is still in place and 102.5 is not.
    for (const Place& place : plan.icons)
        for (const auto& item : now.items)
            if (item.name == place.name && (std::abs(item.position.x - place.position.x) > 2 ||
                                            std::abs(item.position.y - place.position.y) > 2))
                return true;
    return false;
}

}  // namespace

DesktopJournal::DesktopJournal(std::filesystem::path file)
    : file_(std::move(file)), journal_(std::make_unique<nlohmann::json>()) {}

// Defined here because deleting the JSON value needs its complete type, which the header only
// declares.
DesktopJournal::~DesktopJournal() = default;

bool DesktopJournal::write() {
    return file_.write(*journal_);
}

fs::path DesktopJournal::pathFor(std::string_view name) {
    return mac::FileLocations::applicationSupport() / "Corvalen" / std::string(name);
}

bool DesktopJournal::begin(const DesktopScripting::Desktop& desktop) {
    // A journal still waiting for Finder holds the older and truer desktop.
    if (!open_ && file_.exists())
        return false;
    (*journal_) = json::object();
    (*journal_)["format"] = 1;
    json icons = json::array();
    for (const auto& item : desktop.items)
        icons.push_back({{"name", item.name}, {"x", item.position.x}, {"y", item.position.y}});
    (*journal_)["icons"] = icons;
    (*journal_)["arrangement"] = desktop.arrangement;
    json settings = json::object();
    const auto defaults = mac::Preferences::standard();
    for (const auto& key : settingKeys()) {
        auto value = defaults.value(key);
        // Null records that the key was absent, so that restoring removes it instead of storing
        // some default.
        settings[key] = value ? RestoreJournal::encodeValue(*value) : json(nullptr);
    }
    (*journal_)["settings"] = settings;
    (*journal_)["items"] = json::array();
    // A failed write leaves the journal closed, and keepItem then refuses every item.
    open_ = write();
    return open_;
}

bool DesktopJournal::keepItem(const fs::path& item) {
    // Checked here as well as on reading, because one foreign path in the file would make planFrom
    // refuse all of it.
    if (!open_ || !isOnDesktop(item))
        return false;
    (*journal_)["items"].push_back(item.string());
    return write();
}

void DesktopJournal::dropItem(const fs::path& item) {
    if (!open_)
        return;
    auto& items = (*journal_)["items"];
    for (auto it = items.begin(); it != items.end(); ++it)
        if (*it == item.string()) {
            // Erasing invalidates the iterator, so the loop must end here; only the first entry
            // with this path goes.
            items.erase(it);
            write();
            return;
        }
}

void DesktopJournal::discard() {
    open_ = false;
    file_.remove();
}

DesktopJournal::Outcome DesktopJournal::restore() {
    open_ = false;
    if (!file_.exists())
        return Outcome::none;
    const json stored = file_.read();
    auto plan = planFrom(stored);
    if (!plan) {
        // Nothing of it is applied.
        file_.setAside();
        return Outcome::none;
    }

    // Errors are collected and ignored, so an item that is already gone or cannot be removed does
    // not keep the rest from being put back.
    std::error_code ec;
    for (const auto& item : plan->items)
        fs::remove_all(item, ec);
    if (plan->hasSettings) {
        auto defaults = mac::Preferences::standard();
        for (const auto& [key, value] : plan->settings)
            if (value)
                defaults.set(key, *value);
            else
                defaults.remove(key);
        // The journal drops the settings only once they are on disk.
        mac::Preferences::flush();
    }

    if (plan->hasIcons) {
        // Stays empty both when Finder may not be scripted and when the reading fails; either way
        // the icons wait.
        std::optional<DesktopScripting::Desktop> now;
        if (DesktopScripting::permission(false) == DesktopScripting::Permission::allowed)
            now = DesktopScripting::readDesktop();
        if (!now) {
            // The items and the settings are back; the icons wait for a launch where Finder
            // may be scripted.
            (*journal_) = stored;
            (*journal_).erase("items");
            (*journal_).erase("settings");
            // If the shorter journal cannot be written, the full one must not stay: the next
            // launch would remove the items and overwrite the settings again, undoing what was
            // done since. The icon places are given up instead.
            if (!write())
                file_.remove();
            return Outcome::pending;
        }
        if (moved(*now, *plan)) {
            std::vector<DesktopScripting::Move> moves;
            for (const Place& place : plan->icons)
                moves.push_back({place.name, place.position});
            DesktopScripting::setPositions(moves);
            if (now->arrangement != plan->arrangement)
                DesktopScripting::setArrangement(plan->arrangement);
        }
    }
    // Removed last, so a crash during the steps above leaves the file and the next launch repeats
    // them.
    file_.remove();
    return Outcome::restored;
}

}  // namespace cv
