#include "main/placement/WindowPlacement.h"

#include "platform/KeyCodes.h"

namespace cv {

WindowPlacement::WindowPlacement(mac::RunLoop& loop, Core& core, WindowRaiser& raiser,
                                 WindowPreviews& previews, KeepOnTop& keepOnTop)
    : snapAssist(loop, core.environment, memory, raiser, previews),
      snapMove(loop, memory, snapAssist),
      dragSnap(loop, core.environment, memory, snapAssist),
      greenButton(core.environment, memory, snapAssist),
      grabMove(loop, core.environment, core.excludedApps, keepOnTop, snapAssist) {}

void WindowPlacement::plugInto(Core& core) {
    core.dispatcher.addPanelFirst(snapAssist);
    // Added in reverse, each before the others: modifier-drag, the green button, Snap Assist's
    // clicks, then drag snap, ahead of every other watcher.
    for (PointerWatcher* w :
         {static_cast<PointerWatcher*>(&dragSnap), static_cast<PointerWatcher*>(&snapAssist),
          static_cast<PointerWatcher*>(&greenButton), static_cast<PointerWatcher*>(&grabMove)})
        core.dispatcher.addPointerWatcherFirst(*w);

    const std::pair<ShortcutAction, int64_t> arrows[] = {{ShortcutAction::snapLeft, mac::KeyCode::left},
                                                         {ShortcutAction::snapRight, mac::KeyCode::right},
                                                         {ShortcutAction::snapUp, mac::KeyCode::up},
                                                         {ShortcutAction::snapDown, mac::KeyCode::down}};
    for (auto [action, key] : arrows)
        core.shortcuts.provide(action, {.run = [this, key] { snapMove.snap(key); }});
    core.shortcuts.provide(ShortcutAction::otherScreenLeft,
                           {.run = [this] { snapMove.moveToNextScreen(false); }});
    core.shortcuts.provide(ShortcutAction::otherScreenRight,
                           {.run = [this] { snapMove.moveToNextScreen(true); }});
    core.shortcuts.provide(ShortcutAction::minimiseAll, {.run = [this] { snapMove.minimiseAll(); }});
}

}  // namespace cv
