#pragma once

#include <cstdint>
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

    // Opens the "What's New" window with freshly read notes. The notes file is read and parsed on
    // a queue; the window shows once they are in (a window already open comes to the front at
    // once), with the releases in view, and takes the others below them one per turn of the main
    // loop while it stays open, minimised included. Only the latest `show` opens the window, and
    // not once the person has closed it since asking.
    void show();
    // The window's content, 480 × 480 points, for the bundle's notes or for `releases`.
    std::shared_ptr<mac::View> content();
    std::shared_ptr<mac::View> content(const std::vector<Release>& releases);
    // The window, once shown.
    mac::Window* window() const { return window_.get(); }
    // Whether the notes of the last `show` are in and the window's list holds every release.
    bool listComplete() const;

  private:
    class ReleaseList;
    // The window's content with an empty list, and the list that fills it.
    std::pair<std::shared_ptr<mac::View>, std::shared_ptr<ReleaseList>> build(std::vector<Release> releases);
    // Shows the window for `releases`, read for the `show` numbered `request`.
    void present(uint64_t request, uint64_t closes, std::vector<Release> releases);
    // Whether the window is open: on screen or minimised.
    bool isOpen() const;
    // Adds the list's next release on a later turn of the main loop, and so on to the last.
    void fillLater(const std::shared_ptr<ReleaseList>& list);

    UpdatedWindow& updatedWindow_;
    std::shared_ptr<mac::Window> window_;
    std::shared_ptr<ReleaseList> filling_;
    // The releases the window's list holds.
    std::vector<Release> shown_;
    // How many `show`s were asked for and how many were answered; how often the window closed.
    uint64_t requests_ = 0;
    uint64_t answered_ = 0;
    uint64_t closes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
