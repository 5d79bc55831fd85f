/*
 * Makes new documents in Finder folders, asked for by a Finder extension or chosen in a menu built
 * here, and then gets Finder to edit the new item's name. A request passes the sender check, the
 * switch, parsing and the folder check before a file is made; a menu choice uses the folder its
 * menu was built for. Both ways end in `finish`, which reveals the item and polls Finder's
 * selection before Return is pressed. `folder` and `fromDesktop` carry state between these steps,
 * and callbacks that use the object first test a weak reference to `alive_`.
 */
#include "main/finder/NewItem.h"

#include <thread>
#include <utility>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/app/FileURL.h"
#include "main/core/app/FinderExtensionBundle.h"
#include "main/core/keys/PostedEvents.h"
#include "main/finder/FinderWindowFolder.h"
#include "main/finder/NewItemFiles.h"
#include "main/finder/NewItemRequest.h"
#include "platform/AtomicFile.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Cursor.h"
#include "platform/Events.h"
#include "platform/FileLocations.h"
#include "platform/FileManager.h"
#include "platform/FinderSync.h"
#include "platform/KeyCodes.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/Sound.h"
#include "platform/UniformType.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/ui/Window.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

constexpr const char* finderID = "com.apple.finder";
using Elements = std::vector<mac::AXElement>;

// Timings of the rename poll and of the click on a desktop icon.
constexpr double renameInterval = 0.15;
// 21 ticks of 0.15 seconds: the rename poll gives up after about 3.15 seconds.
constexpr int renameTicks = 21;
constexpr int desktopTries = 15;
constexpr double desktopRetry = 0.1;
constexpr double clickStep = 0.04;

const mac::Logger& log() {
    static const mac::Logger logger("com.corvalen.mac", "newitem");
    return logger;
}

std::optional<mac::RunningApplication> finder() {
    auto apps = mac::RunningApplication::withBundleIdentifier(finderID);
    if (apps.empty())
        return std::nullopt;
    return apps.front();
}

// The folders new documents may be made in: the home folder and every mounted volume.
std::vector<fs::path> creationRoots() {
    // Home comes first, and the users of this list stop at the first match, so a folder that both
    // home and a volume would accept is taken as one in home.
    std::vector<fs::path> roots = {mac::FileLocations::home()};
    for (fs::path& volume : mac::FileManager::mountedVolumes())
        roots.push_back(std::move(volume));
    return roots;
}

// The folder of a request, checked against each of them in turn; nothing when it lies in none.
std::optional<fs::path> allowedFolder(const std::string& path) {
    for (const fs::path& root : creationRoots())
        if (auto folder = NewItemFiles::requestFolder(path, root))
            return folder;
    return std::nullopt;
}

// The one of them that holds `folder`, through which it is opened; the home folder otherwise.
fs::path rootOf(const fs::path& folder) {
    for (const fs::path& root : creationRoots())
        if (NewItemFiles::requestFolder(folder.string(), root))
            return root;
    return mac::FileLocations::home();
}

// Works on the text alone: "/a/./b/" becomes "/a/b", and the root stays "/". Symbolic links are
// not followed, so two paths compare equal only when they are spelled alike after this; both sides
// of a comparison must go through it.
std::string standardised(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The first URL found in an element or its children, three levels down at most.
std::optional<std::string> urlIn(const mac::AXElement& element, int depth) {
    if (auto url = element.get<std::string>("AXURL"))
        return url;
    if (depth == 3)
        return std::nullopt;
    // Depth first: the whole branch under one child is searched before the next child, and the
    // first URL met ends the search.
    for (const auto& child : element.get<Elements>("AXChildren").value_or(Elements{}))
        if (auto url = urlIn(child, depth + 1))
            return url;
    return std::nullopt;
}

// A file URL of a path, with every byte but the unreserved ones and "/" escaped.
std::string fileURL(const fs::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes are taken as unsigned because `isalnum` is undefined for negative values and
    // because the shift below must give an index from 0 to 15.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low half: a space, 0x20, becomes "%20", and the byte 0xC3
            // becomes "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void postMouse(mac::EventType type, mac::Point at) {
    mac::Event e = mac::Event::mouse(ownEventSource(), type, at, mac::MouseButton::left);
    // A press and its release carry a click count of 1, which makes them a single click; a plain
    // move carries no count.
    if (type != mac::EventType::mouseMoved)
        e.setIntegerValue(mac::EventField::mouseClickState, 1);
    mac::postEvent(e);
}

}  // namespace

// `registration_` takes the switch from `services_`, not from the parameter, which has been moved
// from by then. This needs `services_` to be declared before `registration_` in the class, since
// members are built in the order of their declaration.
NewItem::NewItem(NewItemServices services, mac::RunLoop& loop)
    : services_(std::move(services)),
      loop_(loop),
      registration_(
          {.wanted = services_.isSwitchedOn,
           .finderRuns = [] { return finder().has_value(); },
           .ourExtensionPath = [] { return ourExtensionPath(); },
           .sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }}) {}

NewItem::~NewItem() {
    *alive_ = false;
    if (shownMenu_)
        shownMenu_->cancelTracking();
    if (carrier_)
        carrier_->orderOut();
    // The registration passes and the rename polls both sit in `timers_`. A rename poll does not
    // test `alive_`, so stopping its timer here is what keeps it from pressing Return later. The
    // timers go before the wait so that none of them asks for another pass.
    for (auto& timer : timers_)
        timer->invalidate();
    registration_.wait();
}

fs::path NewItem::templatesFolder() {
    return mac::FileLocations::documents() / "Corvalen Templates";
}

std::optional<fs::path> NewItem::ourExtensionPath() {
    return FinderExtensionBundle::path();
}

// ---- The service ---------------------------------------------------------------------------

void NewItem::start() {
    std::weak_ptr<bool> alive = alive_;
    started_ = true;
    listener_ = mac::ServiceListener::listen(
        NewItemRequest::name, [this, alive](const std::string& message, const mac::PeerIdentity& sender) {
            if (alive.lock())
                receive(message, sender);
        });
    // A missing service is only logged; the registration passes below are scheduled all the same.
    if (!listener_)
        log().log("cannot take the Finder extension's requests: the service %s is not available",
                  {std::string(NewItemRequest::name)});
    // Schedules one pass of `registration_` after a delay. The timer is kept in `timers_` so that
    // the destructor can stop it.
    auto later = [this, alive](double delay, void (ExtensionRegistration::*pass)()) {
        timers_.push_back(loop_.scheduleTimer(delay, false, [this, alive, pass](mac::Timer&) {
            if (alive.lock())
                (registration_.*pass)();
        }));
    };
    // One sync after 2 seconds and restart passes after 12 and 45 seconds, then a further restart
    // pass every 300 seconds for as long as the object lives.
    later(2, &ExtensionRegistration::syncSoon);
    later(12, &ExtensionRegistration::restartSoon);
    later(45, &ExtensionRegistration::restartSoon);
    timers_.push_back(loop_.scheduleTimer(300, true, [this, alive](mac::Timer&) {
        if (alive.lock())
            registration_.restartSoon();
    }));
}

void NewItem::receive(const std::string& message, const mac::PeerIdentity& sender) {
    // The message makes files, so only our own extension may send it: the sender must run the
    // extension's executable inside this application, and be the process the system started
    // for Finder from that extension.
    if (!isOurExtension(sender)) {
        logForgedRequest(sender.pid);
        return;
    }
    handleFromFinder(message);
}

bool NewItem::isOurExtension(const mac::PeerIdentity& sender) {
    const auto extension = ourExtensionPath();
    if (!extension || sender.executable.empty())
        return false;
    const auto executable = mac::Bundle(*extension).executablePath();
    std::error_code ec;
    // `equivalent` compares the files themselves, not their spelling, so a path that leads through
    // a symbolic link still matches. An error while looking at either file refuses the sender. The
    // process check comes last and runs only when the executable matches.
    return executable && std::filesystem::equivalent(sender.executable, *executable, ec) && !ec &&
           mac::isFinderSyncExtensionProcess(sender.pid, *extension);
}

void NewItem::logForgedRequest(int32_t pid) {
    // A flood of forged requests must not flood the log: a few lines per interval, and the next
    // line written tells how many were left out.
    const mac::Date now = loop_.now();
    // A clock that was set back also opens a new interval; otherwise the old one would last until
    // the clock had caught up with its start again.
    if (now - forgedLog_.intervalStart >= forgedLogInterval || now < forgedLog_.intervalStart) {
        forgedLog_.intervalStart = now;
        // Only the count of lines starts afresh. `leftOut` is kept, so the first line of the new
        // interval can still tell what the previous one dropped.
        forgedLog_.lines = 0;
    }
    if (forgedLog_.lines >= forgedLinesPerInterval) {
        ++forgedLog_.leftOut;
        return;
    }
    ++forgedLog_.lines;
    if (forgedLog_.leftOut > 0)
        log().log("dropped a request from process %d, which is not our extension (and %d more left out)",
                  {std::to_string(pid), std::to_string(std::exchange(forgedLog_.leftOut, 0))});
    else
        log().log("dropped a request from process %d, which is not our extension", {std::to_string(pid)});
}

void NewItem::handleFromFinder(const std::string& message) {
    if (!services_.isOn()) {
        mac::beep();
        registration_.syncSoon();
        return;
    }
    auto request = NewItemRequest::parse(message);
    if (!request)
        return;
    auto target = allowedFolder(request->folder);
    if (!target) {
        std::error_code ec;
        // `allowedFolder` gives nothing both for a folder that is gone and for one outside the
        // roots, so the disk is asked again to pick the message. With `ec` a failed look reads as
        // "not a directory" and does not throw.
        report(fs::is_directory(request->folder, ec)
                   ? "New documents are made only in your home folder and on mounted volumes, never inside "
                     "an app."
                   : "The folder isn't there any more.",
               request->folder);
        return;
    }
    // A menu that was closed without a choice can leave its answer here. Once cleared, `finish`
    // decides by the window under the pointer.
    fromDesktop.reset();
    // "more" is no kind of document: it opens the full menu at the pointer, and `makeMenu` then
    // remembers the folder for the choice.
    if (request->kind == "more") {
        showMenu(*target, std::nullopt);
        return;
    }
    auto kind = Kind::fromRawValue(request->kind);
    if (!kind || !kind->isAvailable())
        return;
    folder = *target;
    finish(create(*kind, *target, false));
}

// ---- Making documents ----------------------------------------------------------------------

std::optional<fs::path> NewItem::create(Kind kind, const fs::path& in, bool quiet) {
    std::optional<fs::path> source;
    std::string templateName(kind.templateName());
    if (!templateName.empty()) {
        // The resource is looked up by name and extension apart, split at the last dot: "a.b.docx"
        // gives "a.b" and "docx". A template name must therefore contain a dot.
        size_t dot = templateName.rfind('.');
        source =
            mac::Bundle::main().pathForResource(templateName.substr(0, dot), templateName.substr(dot + 1));
    }
    auto made = NewItemFiles::create(rootOf(in), in, kind.fileName(), source);
    // `quiet` only suppresses the alert; the caller still learns of the failure from the empty
    // result.
    if (!made.path && !quiet)
        report(made.error, in);
    return made.path;
}

void NewItem::chooseTemplate(const fs::path& templateFile) {
    // `makeMenu` sets `folder` when the menu is built; without it there is no place to put the
    // copy. The document is asked for under the template's own file name.
    if (!folder)
        return;
    auto made =
        NewItemFiles::create(rootOf(*folder), *folder, templateFile.filename().string(), templateFile);
    if (!made.path) {
        report(made.error, *folder);
        return;
    }
    finish(made.path);
}

void NewItem::openTemplates() {
    fs::path templates = templatesFolder();
    std::error_code ec;
    // `symlink_status` looks at the link itself, so a link put in the folder's place counts as
    // existing even when its target is away, and nothing is created over it.
    if (!fs::exists(fs::symlink_status(templates, ec))) {
        fs::create_directories(templates, ec);
        // `create_directories` resets `ec`, so what the look at the missing folder left there does
        // not count. The about file is written only along with a new folder: a user who deletes it
        // does not get it back.
        if (!ec)
            mac::writeFileAtomically(templates / NewItemFiles::aboutFileName, NewItemFiles::aboutText);
    }
    mac::Workspace::openURL(fileURL(templates));
}

void NewItem::report(const std::string& error, const fs::path& in) {
    // The alert is modal: it runs on the main queue once the request's handler has returned,
    // never inside the handling of the extension's message (or of a menu's choice).
    std::weak_ptr<bool> alive = alive_;
    loop_.async([this, alive,
                 message = "Couldn't make a new file in “" + mac::Workspace::displayName(in.string()) + "”",
                 error] {
        if (alive.lock())
            services_.showAlert(message, error);
    });
}

// ---- Revealing and renaming ----------------------------------------------------------------

void NewItem::finish(std::optional<fs::path> document) {
    // Nothing was made, and `create` has dealt with the failure; it is not counted as a use.
    if (!document)
        return;
    services_.countUse();
    bool parentIsDesktop =
        standardised(document->parent_path()) == standardised(mac::FileLocations::desktop());
    if (BreakTable::isBroken(FeatureBreak::newItemDesktop))
        parentIsDesktop = false;
    // An item in the Desktop folder can be shown by the desktop or by a window open on that
    // folder, and only the first needs a click on an icon. What `showMenuForFinder` recorded wins;
    // without it, a Finder window under the pointer means the user worked in a window. The record
    // serves one document and is then cleared.
    bool forDesktop = fromDesktop.has_value() ? *fromDesktop : !finderWindowUnderPointer();
    fromDesktop.reset();
    fs::path doc = *document;
    std::weak_ptr<bool> alive = alive_;
    // `selected` tells whether a click has already selected the item; if not, Finder is asked to
    // reveal it. The path is captured by value because the desktop search may call this after
    // `finish` has returned.
    auto reveal = [this, alive, doc](bool selected) {
        if (!alive.lock())
            return;
        if (!selected)
            mac::Workspace::activateFileViewer({doc.string()});
        startRenamePoll(doc);
    };
    if (parentIsDesktop && forDesktop)
        selectOnDesktop(doc, reveal);
    else
        reveal(false);
}

void NewItem::startRenamePoll(const fs::path& document) {
    auto ticks = std::make_shared<int>(0);
    std::string wanted = standardised(document);
    timers_.push_back(loop_.scheduleTimer(renameInterval, true, [ticks, wanted](mac::Timer& timer) {
        ++*ticks;
        auto front = mac::Workspace::frontmostApplication();
        if (front && front->bundleIdentifier() == std::string(finderID)) {
            // Return acts on whatever Finder has selected, so it is held back until Finder is
            // frontmost and its selection contains the new document. Until then a tick changes
            // nothing but the count.
            for (const auto& p : finderSelection().value_or(std::vector<fs::path>{}))
                if (standardised(p) == wanted) {
                    // Stopped before the key is posted, so that no later tick can press Return a
                    // second time.
                    timer.invalidate();
                    // Return makes Finder edit the selected item's name.
                    postOwnKeystroke(mac::KeyCode::returnKey, 0);
                    return;
                }
        }
        if (*ticks >= renameTicks)
            timer.invalidate();
    }));
    // Drops the timers that are no longer valid, so the list does not grow with each document; the
    // one just added is still valid and stays.
    std::erase_if(timers_, [](const mac::TimerRef& t) { return !t->isValid(); });
}

// Looks for the document's icon on the desktop and clicks it, then calls `done` once: with true
// after the click, with false when Finder is not running or the tries run out. Finder may need a
// moment to show a new file, hence the repeated tries.
void NewItem::selectOnDesktop(const fs::path& document, std::function<void(bool)> done) {
    auto app = finder();
    if (!app) {
        done(false);
        return;
    }
    app->activate();
    mac::AXElement element = mac::AXElement::application(app->processIdentifier());
    std::string wanted = standardised(document);
    auto tries = std::make_shared<int>(0);
    // The function captures the pointer that owns it, which keeps it alive between timers after
    // this method has returned. Each way out of the search must empty it, or it would never be
    // released.
    auto attempt = std::make_shared<std::function<void()>>();
    mac::RunLoop* loop = &loop_;
    // Each try looks once; the wait between tries is a timer, so the taps keep running.
    *attempt = [element, wanted, tries, attempt, done, loop] {
        ++*tries;
        for (const auto& area : element.get<Elements>("AXChildren").value_or(Elements{})) {
            // Icons are sought along one path: scroll area, group, icon, starting right below the
            // application. Its other children, such as ordinary windows, are passed over.
            if (area.get<std::string>("AXRole") != "AXScrollArea")
                continue;
            for (const auto& group : area.get<Elements>("AXChildren").value_or(Elements{}))
                for (const auto& icon : group.get<Elements>("AXChildren").value_or(Elements{})) {
                    auto url = icon.get<std::string>("AXURL");
                    auto path = url ? pathOfFileURL(*url) : std::nullopt;
                    if (!path || standardised(*path) != wanted)
                        continue;
                    auto frame = axFrame(icon);
                    if (!frame)
                        continue;
                    // Centred across the icon's frame and 30 percent down from its top, but at
                    // most 30 points: a frame 80 high is clicked 24 points down, one 120 high at
                    // 30 and not at 36.
                    mac::Point at{frame->midX(), frame->minY() + std::min(30.0, frame->height() * 0.3)};
                    mac::Point back = mac::Cursor::location();
                    // The chain holds itself; it lets go once this try has returned.
                    loop->performBlock([attempt] { *attempt = nullptr; });
                    postMouse(mac::EventType::mouseMoved, at);
                    // Move, press, release and the pointer's return follow each other at 0.04
                    // seconds, 0.12 in all, without holding up the loop. `done` comes last, so the
                    // rename poll starts only after the click is complete.
                    loop->asyncAfter(clickStep, [at, back, done, loop] {
                        postMouse(mac::EventType::leftMouseDown, at);
                        loop->asyncAfter(clickStep, [at, back, done, loop] {
                            postMouse(mac::EventType::leftMouseUp, at);
                            loop->asyncAfter(clickStep, [back, done] {
                                mac::Cursor::warp(back);
                                done(true);
                            });
                        });
                    });
                    return;
                }
        }
        if (*tries >= desktopTries) {
            // Emptied in a later block because clearing the function while it runs would destroy
            // the captures it is still using, `done` among them.
            loop->performBlock([attempt] { *attempt = nullptr; });
            done(false);
            return;
        }
        loop->asyncAfter(desktopRetry, [attempt] {
            if (*attempt)
                (*attempt)();
        });
    };
    (*attempt)();
}

// ---- Reading Finder ------------------------------------------------------------------------

std::optional<std::vector<fs::path>> NewItem::finderSelection() {
    // No result means that Finder is not running or has no focused element; an empty list means
    // that no selected item gave a path.
    auto app = finder();
    if (!app)
        return std::nullopt;
    auto focused =
        mac::AXElement::application(app->processIdentifier()).get<mac::AXElement>("AXFocusedUIElement");
    if (!focused)
        return std::nullopt;
    auto selected = focused->get<Elements>("AXSelectedChildren");
    // A view that reports no selected children is asked for its selected rows instead.
    if (!selected || selected->empty())
        selected = focused->get<Elements>("AXSelectedRows");
    std::vector<fs::path> out;
    for (const auto& element : selected.value_or(Elements{}))
        if (auto url = urlIn(element, 0))
            if (auto path = pathOfFileURL(*url))
                out.emplace_back(*path);
    return out;
}

bool NewItem::finderWindowUnderPointer() {
    mac::Point pointer = mac::Cursor::location();
    using namespace mac::WindowListOption;
    for (const auto& w : mac::copyWindowList(onScreenOnly | excludeDesktopElements)) {
        // The list runs from front to back, and ordinary windows are on layer 0. The first such
        // window at the pointer decides alone, so a Finder window covered there by another
        // application's window gives false.
        if (w.layer != 0 || !w.bounds.contains(pointer))
            continue;
        return w.ownerName == "Finder";
    }
    return false;
}

std::optional<NewItem::FrontFolder> NewItem::frontFinderFolder() {
    auto app = finder();
    if (!app)
        return std::nullopt;
    mac::AXElement element = mac::AXElement::application(app->processIdentifier());
    FrontFolder desktop{mac::FileLocations::desktop(), true, std::nullopt};
    auto window = element.get<mac::AXElement>("AXFocusedWindow");
    // With no focused window, or one that is not a standard window, Finder's front folder is taken
    // to be the desktop.
    if (!window || window->get<std::string>("AXSubrole") != "AXStandardWindow")
        return desktop;
    auto frame = axFrame(*window);
    if (auto path = FinderWindowFolder::folderPath(*window))
        return FrontFolder{fs::path(*path), false, frame};
    // A window whose folder cannot be read may still be found by its title among Finder's recent
    // folders.
    if (auto title = window->get<std::string>("AXTitle"))
        if (auto recent = recentFolder(*title))
            return FrontFolder{*recent, false, frame};
    // A window is in front but its folder is unknown. Falling back to the desktop would put the
    // document where the user is not looking, so the caller gets nothing and beeps.
    return std::nullopt;
}

std::optional<fs::path> NewItem::recentFolder(std::string_view name) {
    mac::Preferences finderPrefs = mac::Preferences::domain(mac::Preferences::finderDomain);
    // Finder writes this list in its own process, so the preferences are synchronised before they
    // are read.
    finderPrefs.synchronize();
    auto recent = finderPrefs.value("FXRecentFolders");
    if (!recent || !recent->asList())
        return std::nullopt;
    for (const auto& entry : *recent->asList()) {
        const auto* fields = entry.asDictionary();
        if (!fields)
            continue;
        auto named = fields->find("name");
        auto bookmark = fields->find("file-bookmark");
        if (named == fields->end() || !named->second.asText() || *named->second.asText() != name ||
            bookmark == fields->end() || !bookmark->second.asData())
            continue;
        auto path = mac::Bookmark::resolve(*bookmark->second.asData());
        std::error_code ec;
        // Several recent folders may share a name. An entry whose bookmark no longer leads to a
        // directory is passed over, and the search goes on to the next one of that name.
        if (path && fs::is_directory(*path, ec))
            return fs::path(*path);
    }
    return std::nullopt;
}

// ---- The application's own menu ------------------------------------------------------------

void NewItem::showMenuForFinder() {
    auto front = frontFinderFolder();
    if (!front) {
        mac::beep();
        return;
    }
    fromDesktop = front->isDesktop;
    std::optional<mac::Point> at;
    if (front->frame) {
        mac::Point pointer = mac::Cursor::location();
        // With the pointer inside the window, or with no frame as on the desktop, `at` stays empty
        // and the menu opens at the pointer.
        if (!front->frame->contains(pointer)) {
            auto screens = mac::Screens::all();
            if (!screens.empty()) {
                // 120 points left of and 100 points above the window's centre.
                at = mac::Point{front->frame->midX() - 120,
                                screens.front().frame.maxY() - front->frame->midY() + 100};
            }
        }
    }
    showMenu(front->folder, at);
}

std::optional<mac::Picture> NewItem::icon(std::string_view extension) {
    // Takes an extension with or without its dot; `makeMenu` passes what `extension()` returns,
    // which includes it.
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    auto type = mac::UniformType::forExtension(std::string(extension));
    if (!type)
        return std::nullopt;
    return mac::Picture(mac::Workspace::iconForContentType(*type), mac::Size{16, 16});
}

std::shared_ptr<mac::Menu> NewItem::makeMenu(const fs::path& in) {
    // The items below read `folder` when they are chosen, not when they are built, so building a
    // menu also sets where its choices go.
    folder = in;
    auto menu = std::make_shared<mac::Menu>("New");
    auto& heading = menu->addItem("New in “" + mac::Workspace::displayName(in.string()) + "”");
    heading.setEnabled(false);
    std::optional<bool> lastOffice;
    std::weak_ptr<bool> alive = alive_;
    for (Kind::Value v : Kind::allCases) {
        Kind kind(v);
        if (!kind.isAvailable())
            continue;
        // A separator goes in where office kinds and others meet. `lastOffice` is empty until the
        // first item, so none stands at the top, and unavailable kinds are skipped earlier and
        // cause none.
        if (lastOffice && *lastOffice != kind.isOffice())
            menu->addSeparator();
        lastOffice = kind.isOffice();
        auto& item = menu->addItem(std::string(kind.menuTitle()), [this, alive, kind](mac::MenuItem&) {
            if (alive.lock() && folder)
                finish(create(kind, *folder, false));
        });
        item.setRepresentedObject(std::string(kind.rawValue()));
        if (auto image = icon(fs::path(std::string(kind.fileName())).extension().string()))
            item.setImage(*image);
    }
    // The folder is read anew for each menu, so files added since the last one appear. The title
    // leaves out the extension: "Letter.docx" is listed as "Letter".
    auto templates = NewItemFiles::userTemplates(templatesFolder());
    if (!templates.empty()) {
        menu->addSeparator();
        for (const auto& t : templates) {
            auto& item = menu->addItem(t.stem().string(), [this, alive, t](mac::MenuItem&) {
                if (alive.lock())
                    chooseTemplate(t);
            });
            item.setRepresentedObject(t.string());
            item.setImage(mac::Picture(mac::Workspace::iconForFile(t.string()), mac::Size{16, 16}));
        }
    }
    menu->addSeparator();
    auto& own = menu->addItem("Your Templates…", [this, alive](mac::MenuItem&) {
        if (alive.lock())
            openTemplates();
    });
    own.setToolTip("Put files in this folder to see them here");
    return menu;
}

void NewItem::showMenu(const fs::path& in, std::optional<mac::Point> at) {
    auto menu = makeMenu(in);
    // The pointer is read in window-server coordinates; the carrier panel lives in screen ones.
    mac::Point location = at.value_or(Coordinates::flip(mac::Cursor::location()));
    auto panel = std::make_shared<mac::Window>(mac::Rect{location.x, location.y, 1, 1},
                                               mac::StyleMask::nonactivatingPanel, true);
    panel->setLevel(mac::WindowLevel::popUpMenu);
    panel->setOpaque(false);
    panel->setBackgroundColor(mac::Color::clear());
    mac::RunningApplication::current().activate();
    panel->orderFrontRegardless();
    panel->makeKeyWindow();
    // The menu and its carrier stay while the menu is open; closing it orders the panel out.
    shownMenu_ = menu;
    carrier_ = panel;
    std::weak_ptr<bool> alive = alive_;
    menu->delegate().didClose = [this, alive](mac::Menu&) {
        if (!alive.lock())
            return;
        if (carrier_)
            carrier_->orderOut();
        // Released after the menu's own work is done.
        loop_.performBlock([this, alive] {
            // By the time this block runs, another call may have put a newer menu in `shownMenu_`.
            // If that one is open, it and its carrier must stay.
            if (alive.lock() && shownMenu_ && !shownMenu_->isOpen()) {
                shownMenu_.reset();
                carrier_.reset();
            }
        });
    };
    // Comes last: the panel that anchors the menu must be in place, and the references and the
    // close handler set, before the menu can open and close.
    menu->popUp(nullptr, {0, 0}, panel->contentView());
}

}  // namespace cv
