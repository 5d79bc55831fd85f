/*
 * Records preferences, the general pasteboard, the output volume and folders to delete as one JSON
 * object, and later puts that state back. begin or beginKeys fills the object in memory and writes
 * it to file_; keepKey and keepPath add to it and write it again, but only while open_ is true.
 * restore works from the file, not from memory, so it does the same after a crash as at the end of
 * a run. It passes the JSON through planFrom, which yields a Plan or refuses it whole, and changes
 * nothing before it has that plan.
 */
#include "main/selftest/RestoreJournal.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ReviewSender.h"
#include "platform/AppleScript.h"
#include "platform/FileLocations.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"

namespace cv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The keys of other domains that fixes change (Finder's and the global domain's view settings), and
// what Finder remembers because a run opened folders (its recent folders).
struct ForeignKey {
    std::string_view domain;
    std::string_view key;
};
constexpr ForeignKey fixKeys[] = {
    {mac::Preferences::globalDomain, "AppleShowAllExtensions"},
    {mac::Preferences::finderDomain, "ShowPathbar"},
    {mac::Preferences::finderDomain, "ShowStatusBar"},
    {mac::Preferences::finderDomain, "FXPreferredViewStyle"},
    {mac::Preferences::finderDomain, "_FXSortFoldersFirst"},
    {mac::Preferences::finderDomain, "_FXSortFoldersFirstOnDesktop"},
    {mac::Preferences::finderDomain, "FXRecentFolders"},
};

// Keys of Corvalen's domain that the site's replies write: a reply that arrives during a run
// stands (a sign-up it confirmed, a waiting review it took), so the journal leaves them as they
// are unless a test kept one itself (`keepKey`).
const std::string_view siteKeys[] = {
    ReviewSender::pendingKey,
    NewsEmails::emailKey,
    NewsEmails::onKey,
    NewsEmails::signedUpAtKey,
};

// Two lower-case digits for each byte, the high half first: 165 gives 10 and 5, so "a5". No bytes
// give an empty string, which unhex turns back into no bytes.
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The inverse of hex: "a5" gives 10 * 16 + 5 = 165. An odd length, or one character outside 0-9
// and a-f (upper-case letters too), refuses the whole text.
std::optional<std::vector<uint8_t>> unhex(const std::string& text) {
    if (text.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

// A preference value as JSON, its type kept: ["type", value].
json encode(const mac::PrefValue& value) {
    using T = mac::PrefValue::Type;
    // The tag keeps apart what JSON alone would blur: a date and a real are both numbers, data and
    // text both strings. Lists and dictionaries encode their members the same way, so a list of
    // true and 3 becomes ["list", [["bool", true], ["int", 3]]].
    switch (value.type()) {
        case T::boolean:
            return {"bool", *value.asBool()};
        case T::integer:
            return {"int", *value.asInt()};
        case T::real:
            return {"real", *value.asReal()};
        case T::text:
            return {"text", *value.asText()};
        case T::date:
            return {"date", value.asDate()->sinceEpoch};
        case T::data:
            return {"data", hex(*value.asData())};
        case T::list: {
            json items = json::array();
            for (const auto& item : *value.asList())
                items.push_back(encode(item));
            return {"list", items};
        }
        case T::dictionary: {
            json items = json::object();
            for (const auto& [key, item] : *value.asDictionary())
                items[key] = encode(item);
            return {"dict", items};
        }
    }
    // Reached only for a type without a case above. decode refuses null, since it is not an array.
    return nullptr;
}

// The value back, or nothing for JSON that no `encode` wrote.
std::optional<mac::PrefValue> decode(const json& j) {
    // The shape is checked first because the lines below index both elements and read the first as
    // a string.
    if (!j.is_array() || j.size() != 2 || !j[0].is_string())
        return std::nullopt;
    const std::string type = j[0];
    const json& v = j[1];
    if (type == "bool" && v.is_boolean())
        return mac::PrefValue(v.get<bool>());
    if (type == "int" && v.is_number_integer())
        return mac::PrefValue(v.get<int64_t>());
    // is_number also accepts a whole number, so ["real", 2] comes back as 2.0 and stays a real.
    if (type == "real" && v.is_number())
        return mac::PrefValue(v.get<double>());
    if (type == "text" && v.is_string())
        return mac::PrefValue(v.get<std::string>());
    if (type == "date" && v.is_number())
        return mac::PrefValue(mac::Date{v.get<double>()});
    if (type == "data" && v.is_string()) {
        if (auto bytes = unhex(v.get<std::string>()))
            return mac::PrefValue(*bytes);
        return std::nullopt;
    }
    // One member that does not decode refuses the whole list, and the same holds for a dictionary
    // below, so a nested value comes back complete or not at all.
    if (type == "list" && v.is_array()) {
        mac::PrefValue::List list;
        for (const auto& item : v) {
            auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            list.push_back(std::move(*decoded));
        }
        return mac::PrefValue(std::move(list));
    }
    if (type == "dict" && v.is_object()) {
        mac::PrefValue::Dictionary dictionary;
        for (const auto& [key, item] : v.items()) {
            auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            dictionary.emplace(key, std::move(*decoded));
        }
        return mac::PrefValue(std::move(dictionary));
    }
    return std::nullopt;
}

// A key that has no value is stored with null, which restore takes as a key to remove. Encoded
// values are arrays, so null cannot be mistaken for one.
json keyEntry(std::string_view domain, std::string_view key) {
    auto value = mac::Preferences::domain(domain).value(key);
    return {{"domain", domain}, {"key", key}, {"value", value ? encode(*value) : json(nullptr)}};
}

// Empty when the script fails or gives no integer. begin then leaves "volume" out of the journal,
// and restore does not touch the volume.
std::optional<int64_t> outputVolume() {
    auto result = mac::AppleScript::run("output volume of (get volume settings)");
    if (result.error || !result.value)
        return std::nullopt;
    return result.value->integer();
}

// Compares the paths as text after resolving "." and "..", without looking at the disk. With the
// folder /a/b, the path /a/b/c gives "c" and passes; /a/b gives "." and /a/b/../c gives "../c", so
// both fail. An empty folder holds nothing.
bool isStrictlyInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty())
        return false;
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// A relative path is refused because its meaning would depend on the working directory at the time
// of the restore.
bool isRemovable(const fs::path& path) {
    return path.is_absolute() && (isStrictlyInside(path, mac::FileLocations::home()) ||
                                  isStrictlyInside(path, mac::FileLocations::temporary()));
}

// Everything the journal asks for, checked before anything is applied.
struct Plan {
    // Whether the journal holds Corvalen's whole domain; one of single keys does not.
    bool hasAppDomain = false;
    // Empty when the domain did not exist as the journal was written, and also when the journal
    // has no such entry; hasAppDomain tells the two apart.
    std::optional<mac::PrefValue::Dictionary> appDomain;
    bool appDomainExisted = false;
    // Domain, key and value, in that order. An entry without a value means the key is removed.
    std::vector<std::tuple<std::string, std::string, std::optional<mac::PrefValue>>> keys;
    // Absent leaves the pasteboard alone, while an empty list clears it.
    std::optional<std::vector<mac::PasteboardItem>> pasteboard;
    std::optional<int64_t> volume;
    // Deleted with everything in them: the run's folder and what keepPath added.
    std::vector<fs::path> paths;
};

// Returns nothing at the first entry it cannot accept, and restore then sets the file aside. A
// change to the form that begin, beginKeys, keepKey or keepPath write needs the matching change
// here.
std::optional<Plan> planFrom(const json& j) {
    if (!j.is_object() || j.value("format", 0) != 1)
        return std::nullopt;
    Plan plan;
    // A null entry and a missing one both read as null below, but null means the domain is to be
    // removed and missing means it is to be left alone, so the difference is noted here.
    plan.hasAppDomain = j.contains("appDomain");
    const json& domain = j.value("appDomain", json());
    if (!domain.is_null()) {
        auto decoded = decode(domain);
        if (!decoded || !decoded->asDictionary())
            return std::nullopt;
        plan.appDomain = *decoded->asDictionary();
    }
    for (const auto& entry : j.value("keys", json::array())) {
        if (!entry.is_object() || !entry.contains("domain") || !entry["domain"].is_string() ||
            !entry.contains("key") || !entry["key"].is_string())
            return std::nullopt;
        std::optional<mac::PrefValue> value;
        // Null or missing means the key had no value. Anything else must decode, or a damaged
        // entry would pass for a key to remove.
        if (!entry.value("value", json()).is_null()) {
            value = decode(entry["value"]);
            if (!value)
                return std::nullopt;
        }
        plan.keys.emplace_back(entry["domain"].get<std::string>(), entry["key"].get<std::string>(),
                               std::move(value));
    }
    if (j.contains("pasteboard")) {
        if (!j["pasteboard"].is_array())
            return std::nullopt;
        plan.pasteboard.emplace();
        for (const auto& item : j["pasteboard"]) {
            if (!item.is_array())
                return std::nullopt;
            mac::PasteboardItem restored;
            for (const auto& entry : item) {
                if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string())
                    return std::nullopt;
                auto bytes = unhex(entry[1].get<std::string>());
                if (!bytes)
                    return std::nullopt;
                restored.setData(entry[0].get<std::string>(), std::move(*bytes));
            }
            plan.pasteboard->push_back(std::move(restored));
        }
    }
    if (j.contains("volume")) {
        if (!j["volume"].is_number_integer())
            return std::nullopt;
        plan.volume = j["volume"].get<int64_t>();
    }
    // begin writes "folder" as one string and "paths" as an array; both end in the same list of
    // things to delete. A missing entry is skipped, as beginKeys writes no folder.
    for (const char* list : {"folder", "paths"}) {
        const json& paths = j.value(list, json());
        if (paths.is_string())
            plan.paths.emplace_back(paths.get<std::string>());
        else if (paths.is_array())
            for (const auto& path : paths) {
                if (!path.is_string())
                    return std::nullopt;
                plan.paths.emplace_back(path.get<std::string>());
            }
        else if (!paths.is_null())
            return std::nullopt;
    }
    // Only what a run can have made is removed: something strictly inside the home or the
    // user's temporary folder.
    for (const auto& path : plan.paths)
        if (!isRemovable(path))
            return std::nullopt;
    return plan;
}

}  // namespace

RestoreJournal::RestoreJournal(std::filesystem::path file)
    : file_(std::move(file)), journal_(std::make_unique<nlohmann::json>()) {}

// Defined here, where the JSON type is complete: the unique_ptr cannot delete a type that the
// header only declares.
RestoreJournal::~RestoreJournal() = default;

bool RestoreJournal::write() {
    return file_.write(*journal_);
}

json RestoreJournal::encodeValue(const mac::PrefValue& value) {
    return encode(value);
}

std::optional<mac::PrefValue> RestoreJournal::decodeValue(const json& j) {
    return decode(j);
}

fs::path RestoreJournal::defaultPath() {
    return mac::FileLocations::applicationSupport() / "Corvalen" / "Corvalen-selftest-journal.json";
}

bool RestoreJournal::begin(const fs::path& runFolder) {
    (*journal_) = json::object();
    (*journal_)["format"] = 1;
    (*journal_)["folder"] = runFolder.string();
    // A domain that does not exist is written as null rather than left out, so that restore
    // removes the one the run created.
    auto domain = mac::Preferences::persistentDomain(mac::Preferences::appDomain);
    (*journal_)["appDomain"] = domain ? encode(mac::PrefValue(*domain)) : json(nullptr);
    (*journal_)["keys"] = json::array();
    for (const auto& [domainName, key] : fixKeys)
        (*journal_)["keys"].push_back(keyEntry(domainName, key));
    // One array for each pasteboard item, holding [type, hex] pairs. The bytes go in as hex
    // because a JSON string cannot hold arbitrary bytes.
    json items = json::array();
    for (const auto& item : mac::Pasteboard::general().items()) {
        json entries = json::array();
        for (const auto& [type, bytes] : item.entries())
            entries.push_back({type, hex(bytes)});
        items.push_back(entries);
    }
    (*journal_)["pasteboard"] = items;
    if (auto volume = outputVolume())
        (*journal_)["volume"] = *volume;
    (*journal_)["paths"] = json::array();
    // The journal counts as open only once it is on disk. After a failed write keepKey and
    // keepPath refuse, whatever the object in memory holds.
    open_ = write();
    return open_;
}

// Leaves out "appDomain", "pasteboard" and "volume" altogether, and for restore a missing entry
// means that part is not touched.
bool RestoreJournal::beginKeys(const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
    (*journal_) = json::object();
    (*journal_)["format"] = 1;
    (*journal_)["keys"] = json::array();
    for (const auto& [domain, key] : keys)
        (*journal_)["keys"].push_back(keyEntry(domain, key));
    (*journal_)["paths"] = json::array();
    open_ = write();
    return open_;
}

// The object in memory stays filled, but with open_ false it is no longer read or added to; the
// next begin or beginKeys replaces it.
void RestoreJournal::discard() {
    open_ = false;
    file_.remove();
}

bool RestoreJournal::keepKey(std::string_view domain, std::string_view key) {
    if (!open_)
        return false;
    // Keys that begin took are found here too, so a later call cannot replace the value from
    // before the run with one a test has set.
    for (const auto& entry : (*journal_)["keys"])
        if (entry["domain"] == domain && entry["key"] == key)
            return true;
    (*journal_)["keys"].push_back(keyEntry(domain, key));
    return write();
}

// The path must lie strictly inside the home or temporary folder: planFrom refuses the whole
// journal for a single path elsewhere, and then nothing is put back.
bool RestoreJournal::keepPath(const fs::path& path) {
    if (!open_ || !path.is_absolute())
        return false;
    (*journal_)["paths"].push_back(path.string());
    return write();
}

std::vector<fs::path> RestoreJournal::testFolders() const {
    // While open, the object in memory is the current one; otherwise the file may be left from an
    // earlier run. A file without a JSON object, or a journal from beginKeys, gives no folders.
    const json j = open_ ? (*journal_) : file_.read();
    if (!j.is_object() || !j.contains("folder") || !j["folder"].is_string())
        return {};
    return {fs::path(j["folder"].get<std::string>())};
}

// Runs the same checks as restore, so it is also empty when planFrom would refuse the journal.
std::optional<mac::PrefValue::Dictionary> RestoreJournal::appDomain() const {
    if (!open_)
        return std::nullopt;
    auto plan = planFrom((*journal_));
    return plan ? plan->appDomain : std::nullopt;
}

RestoreJournal::Outcome RestoreJournal::restore() {
    // Closed before anything else, so keepKey and keepPath add nothing to a journal that is being
    // put back, whichever way this returns.
    open_ = false;
    if (!file_.exists())
        return Outcome::none;
    auto plan = planFrom(file_.read());
    if (!plan) {
        file_.setAside();
        return Outcome::setAside;
    }

    if (plan->hasAppDomain) {
        std::optional<mac::PrefValue::Dictionary> domain = plan->appDomain;
        const mac::Preferences app = mac::Preferences::standard();
        // Carries the present state of these keys into the recorded domain, since writing the
        // domain replaces it whole. A key set now is copied in, creating the dictionary if there
        // was no domain before; a key missing now is erased, so an old value does not return.
        for (std::string_view key : siteKeys) {
            if (auto now = app.value(key))
                (domain ? *domain : domain.emplace()).insert_or_assign(std::string(key), std::move(*now));
            else if (domain)
                domain->erase(std::string(key));
        }
        if (domain)
            mac::Preferences::setPersistentDomain(mac::Preferences::appDomain, *domain);
        else
            mac::Preferences::removePersistentDomain(mac::Preferences::appDomain);
        mac::Preferences::standard().synchronize();
    }
    // Must follow the domain. A site key that a test kept has just been given its present value
    // above, and its recorded value replaces that here.
    for (const auto& [domain, key, value] : plan->keys) {
        auto prefs = mac::Preferences::domain(domain);
        if (value)
            prefs.set(key, *value);
        else
            prefs.remove(key);
    }
    // Clearing comes first, and is all that a pasteboard recorded as empty needs.
    if (plan->pasteboard) {
        auto general = mac::Pasteboard::general();
        general.clearContents();
        if (!plan->pasteboard->empty())
            general.writeItems(*plan->pasteboard);
    }
    if (plan->volume)
        mac::AppleScript::run("set volume output volume " + std::to_string(*plan->volume));
    // With an error code remove_all does not throw on a file system error, so one path that cannot
    // be deleted does not keep the rest from their turn. A path already gone is no error.
    std::error_code ec;
    for (const auto& path : plan->paths)
        fs::remove_all(path, ec);
    // The journal goes only once what it put back is on disk.
    mac::Preferences::flush();
    file_.remove();
    return Outcome::restored;
}

}  // namespace cv
