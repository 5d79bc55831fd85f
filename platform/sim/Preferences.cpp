/*
 * Turns calls on a Preferences handle into calls on the one shared PreferenceStore; the handle
 * itself carries only a pointer to its domain. Reads run a small function on the domain while the
 * store's mutex is held and copy the answer out. Writes are packed as an edit that changes the
 * values in memory at once, while the file follows on the store's writer thread.
 */
#include "platform/Preferences.h"

#include "platform/sim/PreferenceStore.h"

namespace mac {

namespace {

PreferenceStore& store() {
    return PreferenceStore::shared();
}

// The pointer leads into the domain's own values, so it may be used only inside a function run by
// the store's read, while the mutex is held.
const PrefValue* find(const PreferenceDomain& d, std::string_view key) {
    return d.find(key);
}

}  // namespace

Preferences Preferences::standard() {
    // The lookup runs once and later calls reuse the pointer, so the store has to keep this domain
    // object for the life of the process.
    static PreferenceDomain* d = store().domain(appDomain);
    return Preferences(d);
}

Preferences Preferences::global() {
    static PreferenceDomain* d = store().domain(globalDomain);
    return Preferences(d);
}

Preferences Preferences::domain(std::string_view name) {
    return Preferences(store().domain(name));
}

std::optional<Preferences> Preferences::suite(std::string_view name) {
    Preferences p = domain(name);
    // The app's own domain and the global one are refused as suites, as is a name that cannot name
    // a domain.
    if (!p.isValid() || name == appDomain || name == globalDomain)
        return std::nullopt;
    return p;
}

const std::string& Preferences::name() const {
    return domain_->name;
}

bool Preferences::isValid() const {
    return !domain_->fileName.empty();
}

std::optional<PrefValue> Preferences::value(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<PrefValue> {
        if (auto v = find(d, key))
            return *v;
        return std::nullopt;
    });
}

// The reader gets the stored value without a copy, so the reference must not outlive the call. It
// runs with the store's mutex held, and that mutex is not recursive: a reader that reads or writes
// preferences itself would deadlock.
bool Preferences::withValue(std::string_view key, const std::function<void(const PrefValue&)>& reader) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) {
        auto v = find(d, key);
        if (v)
            reader(*v);
        return v != nullptr;
    });
}

std::optional<bool> Preferences::boolean(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<bool> {
        auto v = find(d, key);
        return v ? v->asBool() : std::nullopt;
    });
}

std::optional<int64_t> Preferences::integer(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<int64_t> {
        auto v = find(d, key);
        return v ? v->asInt() : std::nullopt;
    });
}

std::optional<double> Preferences::number(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<double> {
        auto v = find(d, key);
        return v ? v->asNumber() : std::nullopt;
    });
}

std::optional<std::string> Preferences::text(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<std::string> {
        auto v = find(d, key);
        // A missing key and a value without text both end as a null pointer here, and so as
        // nothing.
        if (auto t = v ? v->asText() : nullptr)
            return *t;
        return std::nullopt;
    });
}

std::optional<Date> Preferences::date(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) -> std::optional<Date> {
        auto v = find(d, key);
        return v ? v->asDate() : std::nullopt;
    });
}

bool Preferences::contains(std::string_view key) const {
    return store().read(*domain_, [&](const PreferenceDomain& d) { return find(d, key) != nullptr; });
}

std::vector<std::string> Preferences::keys() const {
    return store().read(*domain_, [](const PreferenceDomain& d) {
        std::vector<std::string> keys;
        keys.reserve(d.values().size());
        for (const auto& [key, value] : d.values())
            keys.push_back(key);
        return keys;
    });
}

// The key is copied because the edit may wait in the queue after the caller's string is gone. True
// means the edit was accepted, not that it is on disk.
bool Preferences::set(std::string_view key, PrefValue value) {
    return store().modify(
        *domain_, {.kind = PreferenceEdit::Kind::set, .key = std::string(key), .value = std::move(value)});
}

bool Preferences::remove(std::string_view key) {
    return store().modify(*domain_, {.kind = PreferenceEdit::Kind::remove, .key = std::string(key)});
}

void Preferences::synchronize() {
    store().synchronize(*domain_);
}

// Waits for the queued writes of all domains, not just this one, and does not pass on whether one
// failed.
void Preferences::flush() {
    store().flush();
}

std::optional<PrefValue::Dictionary> Preferences::persistentDomain(std::string_view name) {
    PreferenceDomain* d = store().domain(name);
    return store().read(*d, [](const PreferenceDomain& d) -> std::optional<PrefValue::Dictionary> {
        // Tells a domain without keys, which gives an empty dictionary, from one that does not
        // exist, which gives nothing. Edits still queued count.
        if (!d.exists)
            return std::nullopt;
        return d.values();
    });
}

bool Preferences::setPersistentDomain(std::string_view name, const PrefValue::Dictionary& values) {
    return store().replace(*store().domain(name), values);
}

bool Preferences::removePersistentDomain(std::string_view name) {
    // Nothing in place of values removes the domain, whereas an empty dictionary would leave it
    // existing without keys.
    return store().replace(*store().domain(name), std::nullopt);
}

void Preferences::retireDomain(std::string_view name) {
    store().retire(*store().domain(name));
}

}  // namespace mac
