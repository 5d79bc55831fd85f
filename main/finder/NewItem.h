#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/finder/ExtensionRegistration.h"
#include "main/finder/NewItemKind.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/ServiceConnection.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Picture.h"

namespace mac {
class Window;
}

namespace cv {

// What the New menu needs of the rest of the application; the owner gives it.
struct NewItemServices {
    // The fix may act now: switched on, not paused, frontmost application not excluded.
    std::function<bool()> isOn;
    // The fix's switch alone; asked off the main thread too.
    std::function<bool()> isSwitchedOn;
    // Counts one use of the fix.
    std::function<void()> countUse;
    // Shows the failure alert: its message and informative text. Called from the main queue,
    // after the work that failed has returned.
    std::function<void(const std::string& message, const std::string& information)> showAlert;
};

// The "New" menu of Finder: the service that takes the Finder extension's requests and makes
// the chosen document in the folder, selected and ready to be renamed; the application's own,
// fuller New menu (Markdown and the user's templates) for "More…" and the shortcut; and the
// keeping of the extension's registration. Built and owned by the application's owner; main
// thread only, but for the registration's queue.
class NewItem {
  public:
    using Kind = NewItemKind;
    using Path = std::filesystem::path;

    NewItem(NewItemServices services, mac::RunLoop& loop);
    ~NewItem();
    NewItem(const NewItem&) = delete;
    NewItem& operator=(const NewItem&) = delete;

    // Starts listening for the extension's message and schedules the registration passes: a
    // sync after 2 seconds, restart checks after 12 and 45 seconds and every 300 seconds.
    void start();
    // Whether `start` has run: the service listens for the extension.
    bool started() const { return started_; }

    // A message as the extension's connection delivers it, with the sender the system names:
    // dropped with one log line unless our own extension sent it.
    void receive(const std::string& message, const mac::PeerIdentity& sender);
    // Whether the sender is our extension: it runs the executable of the extension inside this
    // application, and it is the process the system started for Finder from it.
    static bool isOurExtension(const mac::PeerIdentity& sender);
    // A request from the extension, "kind|folder".
    void handleFromFinder(const std::string& message);

    // The New-menu shortcut: the menu for the folder of Finder's front window, or the desktop.
    void showMenuForFinder();
    // Shows the New menu for a folder at a point (screen coordinates), or at the pointer.
    void showMenu(const Path& folder, std::optional<mac::Point> at);
    std::shared_ptr<mac::Menu> makeMenu(const Path& folder);

    // Makes a document of the kind in the folder; nothing when it failed (with the alert, queued,
    // unless `quiet`).
    std::optional<Path> create(Kind kind, const Path& folder, bool quiet);
    // Reveals and selects a new document in Finder and starts its rename.
    void finish(std::optional<Path> document);
    void chooseTemplate(const Path& templateFile);
    void openTemplates();

    ExtensionRegistration& registration() { return registration_; }

    // The folder that the menu now shown, or the request now handled, acts on.
    std::optional<Path> folder;
    // Whether the current request is for the desktop; nothing leaves it to the pointer.
    std::optional<bool> fromDesktop;

    // The 16-point icon of the content type a file name extension names; nothing when the
    // extension names none (an empty one).
    static std::optional<mac::Picture> icon(std::string_view extension);

    // The user's templates folder and the extension's bundle inside the application.
    static Path templatesFolder();
    static std::optional<Path> ourExtensionPath();

    // The folder that Finder's front window shows, whether it is the desktop chosen because no
    // ordinary window has the focus, and that window's frame (window-server coordinates).
    struct FrontFolder {
        Path folder;
        bool isDesktop = false;
        std::optional<mac::Rect> frame;
    };
    static std::optional<FrontFolder> frontFinderFolder();
    // The first of Finder's recent folders with exactly this display name whose bookmark still
    // leads to a folder.
    static std::optional<Path> recentFolder(std::string_view name);
    // Finder's selected items' paths; nothing when Finder does not run or has no focus.
    static std::optional<std::vector<Path>> finderSelection();
    static bool finderWindowUnderPointer();

    // At most this many forged-request lines are logged in each interval of this many seconds.
    static constexpr int forgedLinesPerInterval = 5;
    static constexpr double forgedLogInterval = 10;

  private:
    void report(const std::string& error, const Path& folder);
    void logForgedRequest(int32_t pid);
    void startRenamePoll(const Path& document);
    // Clicks the document's icon on the desktop; calls `done` with whether it was found.
    void selectOnDesktop(const Path& document, std::function<void(bool)> done);

    NewItemServices services_;
    mac::RunLoop& loop_;
    ExtensionRegistration registration_;
    bool started_ = false;
    std::unique_ptr<mac::ServiceListener> listener_;
    std::vector<mac::TimerRef> timers_;
    std::shared_ptr<mac::Menu> shownMenu_;
    std::shared_ptr<mac::Window> carrier_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct {
        mac::Date intervalStart;
        int lines = 0;
        int leftOut = 0;
    } forgedLog_;
};

}  // namespace cv
