/*
 * Brings a chosen window forward by the route its kind allows: a menu press, a timed search,
 * opening the application, or direct window and Accessibility calls. Each choice first cancels
 * what the previous one left pending. A menu press answers later, so its callback compares a
 * choice counter and a liveness token before it may start the search, which then runs on a
 * repeating timer until it finds the window or runs out of tries.
 */
#include "main/windows/WindowRaiser.h"

#include <vector>

#include "main/core/app/BreakTable.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

void activate(const mac::RunningApplication& app) {
    app.activate();
}

// Sent without waiting, so that a hung application holds up nobody.
void raiseElement(const mac::AXElement& element) {
    // Both messages go to the same application's queue, so they are sent in this order.
    element.setAttributeAsync("AXMain", true);
    element.performActionAsync("AXRaise");
}

}  // namespace

// Stops the timer; a menu press still unanswered is stopped by `alive_` expiring along with the
// object.
WindowRaiser::~WindowRaiser() {
    supersede();
}

void WindowRaiser::supersede() {
    // Makes the number held by a pending menu press stale, while invalidating the timer ends a
    // search already running.
    ++choices_;
    if (searchTimer_)
        searchTimer_->invalidate();
    searchTimer_.reset();
}

void WindowRaiser::bringForward(const SwitchableWindow& window) {
    supersede();
    if (BreakTable::isBroken(FeatureBreak::altTabRaise))
        return;
    // An application that quit while the user chose has nothing left to raise.
    if (!window.ownWindow && window.app.isTerminated())
        return;
    // The number is required here because search dereferences it without checking.
    if (window.windowServerOnly() && window.windowID) {
        activate(window.app);
        // With the counter at 4, supersede makes it 5 and this choice takes 6. A later choice
        // moves it on, so an answer for 6 is ignored.
        const uint64_t choice = ++choices_;
        const bool found = pressWindowMenuItem(
            window.app, window.title, [this, alive = std::weak_ptr(alive_), choice, window](bool pressed) {
                if (alive.lock() && !pressed && choice == choices_)
                    search(window);
            });
        // When no item was found the callback never runs, so the search has to start here;
        // otherwise only a failed press starts it.
        if (!found)
            search(window);
        return;
    }
    if (window.appOnly) {
        if (const auto& path = window.app.bundlePath())
            mac::Workspace::openApplication(*path);
        else
            activate(window.app);
        return;
    }
    if (window.ownWindow) {
        mac::RunningApplication::current().activate();
        if (window.ownWindow->isMiniaturized())
            window.ownWindow->deminiaturize();
        window.ownWindow->makeKeyAndOrderFront();
        return;
    }
    // Queued ahead of the raise, so the window leaves the Dock first.
    if (window.minimised)
        window.element.setAttributeAsync("AXMinimized", false);
    raiseElement(window.element);
    activate(window.app);
}

// Looks for the window by number every 0.15 seconds, up to 13 times, so for about two seconds. The
// counter is shared so that it lasts from one firing to the next. An application that doesn't
// answer yields an empty list, which still uses up a try.
void WindowRaiser::search(const SwitchableWindow& window) {
    auto tries = std::make_shared<int>(0);
    const uint32_t wanted = *window.windowID;
    const mac::RunningApplication app = window.app;
    searchTimer_ = loop_.scheduleTimer(searchInterval, true, [tries, wanted, app](mac::Timer& timer) {
        ++*tries;
        mac::AXElement appElement = mac::AXElement::application(app.processIdentifier());
        // A hung application costs at most this much per try, not the system's long default.
        appElement.setMessagingTimeout(searchTimeout);
        auto windows =
            appElement.get<std::vector<mac::AXElement>>("AXWindows").value_or(std::vector<mac::AXElement>{});
        for (const mac::AXElement& element : windows) {
            element.setMessagingTimeout(searchTimeout);
            if (auto n = element.windowNumber(); n && *n != 0 && *n == wanted) {
                raiseElement(element);
                app.activate();
                timer.invalidate();
                return;
            }
        }
        if (*tries >= searchTries)
            timer.invalidate();
    });
}

bool WindowRaiser::pressWindowMenuItem(const mac::RunningApplication& app, const std::string& title,
                                       std::function<void(bool)> pressed) {
    mac::AXElement appElement = mac::AXElement::application(app.processIdentifier());
    appElement.setMessagingTimeout(menuTimeout);
    auto menuBar = appElement.get<mac::AXElement>("AXMenuBar");
    if (!menuBar)
        return false;
    menuBar->setMessagingTimeout(menuTimeout);
    auto menus =
        menuBar->get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{});
    std::vector<mac::AXElement> order;
    // With menus Apple, File, Edit, Window and Help, index 3 goes first. The full list follows, so
    // that menu is read again if it held no match.
    if (menus.size() >= 2)
        order.push_back(menus[menus.size() - 2]);
    order.insert(order.end(), menus.begin(), menus.end());
    for (const mac::AXElement& top : order) {
        top.setMessagingTimeout(menuTimeout);
        auto children = top.get<std::vector<mac::AXElement>>("AXChildren");
        if (!children || children->empty())
            continue;
        // A menu bar item's first child is the menu that holds the actual items.
        const mac::AXElement& menu = children->front();
        menu.setMessagingTimeout(menuTimeout);
        auto items = menu.get<std::vector<mac::AXElement>>("AXChildren");
        if (!items)
            continue;
        for (const mac::AXElement& item : *items) {
            item.setMessagingTimeout(menuTimeout);
            // A title that couldn't be read is an empty optional and never matches, even when
            // `title` is empty.
            if (item.get<std::string>("AXTitle") == title) {
                item.performActionAsync("AXPress", [pressed = std::move(pressed)](mac::AXError e) {
                    if (pressed)
                        pressed(e == mac::AXError::success);
                });
                return true;
            }
        }
    }
    return false;
}

}  // namespace cv
