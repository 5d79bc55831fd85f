#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class UpdatedWindow;

// The release notes shipped in the bundle's "WhatsNew.txt": reading and parsing them, comparing
// versions, announcing an update once after launch, and the "What's New" window with every
// release. Made by the application owner; the parsing and comparing functions touch no state.
class WhatsNewController {
  public:
    struct Release {
        std::string version;
        std::string date;
        std::vector<std::string> notes;
        bool operator==(const Release&) const = default;
    };

    struct SplitNote {
        std::optional<std::string> name;
        std::string text;
    };

    explicit WhatsNewController(UpdatedWindow& updatedWindow);
    ~WhatsNewController();
    WhatsNewController(const WhatsNewController&) = delete;
    WhatsNewController& operator=(const WhatsNewController&) = delete;

    // What the release notes may hold: the file's bytes, releases, notes of one release.
    static constexpr size_t maxBytes = 1024 * 1024;
    static constexpr size_t maxReleases = 100;
    static constexpr size_t maxNotes = 20;

    // The bundle's release notes, read and parsed at every call; empty when the resource is
    // missing, larger than `maxBytes` or not UTF-8.
    static std::vector<Release> releases();
    // The release notes of the file at `path`, read as `releases` reads the bundle's.
    static std::vector<Release> read(const std::string& path);
    // The release notes of `text`, newest first as written: at most `maxReleases` releases of
    // at most `maxNotes` notes, each note bounded as outside text is.
    static std::vector<Release> parse(std::string_view text);
    // A note's name and text around the first " :: "; no name without one.
    static SplitNote split(std::string_view note);
    // -1 when version `a` is older than `b`, 0 when equal, 1 when newer.
    static int compare(std::string_view a, std::string_view b);
    // The releases to announce after an update from `last` to `current`, in file order.
    static std::vector<Release> releasesSince(const std::optional<std::string>& last,
                                              const std::string& current,
                                              const std::vector<Release>& releases);
    // The bundle's short version; "0" when missing.
    static std::string currentVersion();

    // Stores the running version under "lastRunVersion" and, after an update of an existing
    // user, shows the updated window with the new releases 2.5 seconds later.
    void checkAfterUpdate(bool existingUser);

    // Opens the "What's New" window with freshly read notes: the releases in view at once, the
    // others added below them one per turn of the main loop while the window stays open.
    void show();
    // The window's content, 480 × 480 points, for the bundle's notes or for `releases`.
    std::shared_ptr<mac::View> content();
    std::shared_ptr<mac::View> content(const std::vector<Release>& releases);
    // The window, once shown.
    mac::Window* window() const { return window_.get(); }
    // Whether the window's list holds every release of its last `show`.
    bool listComplete() const;

  private:
    class ReleaseList;
    // The window's content with an empty list, and the list that fills it.
    std::pair<std::shared_ptr<mac::View>, std::shared_ptr<ReleaseList>> build(std::vector<Release> releases);
    // Adds the list's next release on a later turn of the main loop, and so on to the last.
    void fillLater(const std::shared_ptr<ReleaseList>& list);

    UpdatedWindow& updatedWindow_;
    std::shared_ptr<mac::Window> window_;
    std::shared_ptr<ReleaseList> filling_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
