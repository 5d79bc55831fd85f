#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PrefValue.h"

namespace mac {

struct PreferenceDomain;

// One preferences domain of the current user: the application's own, the global domain, another
// program's ("com.apple.finder", "com.apple.dock", ...) or a named scratch suite. A handle is
// cheap to copy and stays valid for the life of the process.
//
// Reads come from a copy of the domain held in memory, which is read again when another process
// changes the domain; a read never touches the disk once the domain is loaded, so reading a
// Boolean is cheap enough for an event tap. A write changes the copy in memory at once, so every
// later read in this process sees it, and hands the rest to the system's preferences service,
// which writes the files itself, in the order asked, keeping what other processes wrote to other
// keys meanwhile. The service never tells an application whether a file reached the disk: a
// write refused at once (see `set`) is the only failure an application hears of; one that fails
// on disk later is the service's to report, and the value stays as written until the domain is
// read again. All of it may be called from any thread.
class Preferences {
  public:
    static constexpr std::string_view appDomain = "com.corvalen.mac";
    static constexpr std::string_view formerAppDomain = "com.tobrellanik.corvalen";
    static constexpr std::string_view globalDomain = "NSGlobalDomain";
    static constexpr std::string_view finderDomain = "com.apple.finder";
    static constexpr std::string_view dockDomain = "com.apple.dock";
    static constexpr std::string_view windowManagerDomain = "com.apple.WindowManager";

    // The application's standard domain.
    static Preferences standard();
    // The global domain, whose settings every application sees.
    static Preferences global();
    // Any domain by name. A name that cannot name a domain (empty, with a slash, starting with a
    // dot) gives a handle that reads as empty and refuses every write.
    static Preferences domain(std::string_view name);
    // A named suite, a domain of its own for scratch or shared settings. Nothing for a name that
    // cannot be a suite: not a domain name, the application's own domain or the global domain.
    static std::optional<Preferences> suite(std::string_view name);

    const std::string& name() const;
    bool isValid() const;

    std::optional<PrefValue> value(std::string_view key) const;
    // Hands the value under `key` to `reader` in place, without copying it, and answers true;
    // false when the key is missing. `reader` must not use preferences itself.
    bool withValue(std::string_view key, const std::function<void(const PrefValue&)>& reader) const;
    // Typed reads: nothing when the key is missing or holds another type. `number` reads an
    // integer or a real.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    bool contains(std::string_view key) const;
    // The keys held, in sorted order.
    std::vector<std::string> keys() const;

    // Stores or removes one key. False, leaving the values held unchanged, when the domain cannot
    // be written: a name that cannot name a domain, a retired domain, a file that exists but
    // cannot be read, or a value the file format cannot hold.
    bool set(std::string_view key, PrefValue value);
    bool remove(std::string_view key);
    // Reads the domain again if another process changed its file since it was read; writes still
    // on their way to the disk stay in the values held.
    void synchronize();
    // Hands every write asked so far, of any domain, to the preferences service and waits until
    // other processes read them: before the application ends, or hands a domain to another
    // program. It says nothing of the disk.
    static void flush();

    // The whole persistent domain: its keys and values, or nothing when it does not exist. A
    // domain whose file is not a readable dictionary exists and is empty.
    static std::optional<PrefValue::Dictionary> persistentDomain(std::string_view name);
    // Replaces the domain's whole content at once, in order with the other writes: every later
    // read sees all of it or, when it is refused (false, as `set` refuses), none of it.
    static bool setPersistentDomain(std::string_view name, const PrefValue::Dictionary& values);
    // Removes the domain and then its file; true also when there was none.
    static bool removePersistentDomain(std::string_view name);
    // Refuses every later write to the domain for the rest of the process, so that nothing
    // brings back a domain that was removed for good.
    static void retireDomain(std::string_view name);

  private:
    explicit Preferences(PreferenceDomain* d) : domain_(d) {}
    PreferenceDomain* domain_;
};

}  // namespace mac
