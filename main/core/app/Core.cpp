/*
 * Wires the core's members together once they are built. Clipboard history is joined to the
 * dispatcher as panel and pointer watcher and to the switches as listener, and shortcut actions
 * get the work they run. Some of that work posts a system keystroke, some opens an app, and some
 * calls back into a member.
 */
#include "main/core/app/Core.h"

#include "main/core/keys/AppOpening.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"

namespace cv {

Core::Core(mac::Preferences defaults)
    : defaults(defaults), usage(defaults, mac::mainLoop().now(), &selfTest) {
    dispatcher.addPanel(clipboardHistory);
    dispatcher.addPointerWatcher(clipboardHistory);
    switches.addListener(clipboardHistory);
    // Without this, the contents a plain paste puts back could look to clipboard history like a
    // new copy.
    plainPaste.restored = [this] { clipboardHistory.ignoreCurrent(); };

    using A = ShortcutAction;
    using namespace Flag;
    namespace K = mac::KeyCode;
    shortcuts.provide(A::openFinder, {.run = openFinderWindow});
    shortcuts.provide(A::lockScreen, {.run = [] { postKeystroke(K::q, control | command); }});
    shortcuts.provide(A::taskView, {.run = [] { openApp("com.apple.exposelauncher"); }});
    shortcuts.provide(A::emoji, {.run = [] { postKeystroke(K::space, control | command); }});
    shortcuts.provide(A::snip, {.run = [] { postKeystroke(K::four, shift | control | command); }});
    // This and the other closures hold `this`, which stays valid because a Core can't be copied or
    // moved.
    shortcuts.provide(A::plainPaste, {.run = [this] { plainPaste.paste(); }});
    // Clipboard history counts a use when a clip is pasted, not when the panel opens.
    shortcuts.provide(A::clipboardHistory,
                      {.run = [this] { clipboardHistory.open(); }, .countsItself = true});
}

}  // namespace cv
