#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Image.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace cv {

// The applications, by bundle identifier, in whose windows the fixes stand aside. The list is
// stored under "excludedApps", free of duplicates and sorted, and written whole on every change;
// it holds only well-formed identifiers, never Corvalen's own, and at most `maxCount`.
// The instance also follows which other application is in front, and keeps whether that one is
// excluded ready for the event tap.
class ExcludedApps {
  public:
    static constexpr std::string_view key = "excludedApps";
    static constexpr size_t maxCount = 200;

    // Whether `bundleID` may be listed: 1 to 255 ASCII letters, digits, "-" and ".".
    static bool isWellFormed(std::string_view bundleID);
    // `list` as it may be stored: only well-formed identifiers other than Corvalen's own,
    // sorted, without duplicates, at most `maxCount`.
    static std::vector<std::string> cleaned(std::vector<std::string> list);

    explicit ExcludedApps(mac::Preferences defaults);
    ExcludedApps(const ExcludedApps&) = delete;
    ExcludedApps& operator=(const ExcludedApps&) = delete;

    std::vector<std::string> bundles() const;
    // Stores the list as `cleaned` makes it.
    void setBundles(std::vector<std::string> list);
    // False for no identifier.
    bool contains(std::optional<std::string_view> bundleID) const;
    // Whether the last activated other application is listed; false when none is known.
    bool frontIsExcluded() const { return frontExcluded_; }
    // Reads the list again for `frontIsExcluded`, after it was changed from outside.
    void refresh();
    void add(std::string_view bundleID);
    void remove(std::string_view bundleID);

    // The bundle identifier of the application last activated other than this one.
    const std::optional<std::string>& frontBundle() const { return frontBundle_; }
    // Called for every application activation: `pid` and the application's identifier, if any.
    // Activations of this process itself are ignored, so Corvalen's own windows never count as
    // the front application.
    void applicationActivated(int32_t pid, std::optional<std::string> bundleID);

    // The name to show for an application: its display name with a trailing ".app" removed, or
    // the identifier itself when no application is installed under it.
    static std::string name(std::string_view bundleID);
    // The icon of the application installed under the identifier; nothing when none is.
    static std::optional<mac::Image> icon(std::string_view bundleID);
    // Lets the user pick applications (several at once, from the Applications folder) to add to
    // the list, never Corvalen itself; runs `then` after a confirmed choice, even an empty one.
    void chooseApp(const std::function<void()>& then);
    // The display name of an application bundle without its trailing ".app"; a ".app" inside
    // the name stays.
    static std::string nameWithoutExtension(std::string_view displayName);

  private:
    mac::Preferences defaults_;
    std::optional<std::string> frontBundle_;
    bool frontExcluded_ = false;
    int32_t ownPid_;
    mac::NotificationObserver activationObserver_;
};

}  // namespace cv
