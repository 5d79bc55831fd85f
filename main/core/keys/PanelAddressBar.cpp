/*
 * Matches the shortcut, finds the file dialog of the application that has the keys, and queues the
 * showing of the bar while the key is swallowed.
 */
#include "main/core/keys/PanelAddressBar.h"

#include "platform/KeyCodes.h"

namespace cv {

using namespace Flag;

KeyDecision PanelAddressBar::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    const bool wanted = (key.code == mac::KeyCode::l && mods == control) ||
                        (key.code == mac::KeyCode::d && mods == option) ||
                        (key.code == mac::KeyCode::f4 && mods == 0);
    // The key is tested before the application, whose lookup may message other processes.
    if (!wanted || !addressBar_ || !env.isOn(Fix::finderKeys) || !context.app() || context.isFinder())
        return KeyDecision::next();
    const int32_t pid = context.app()->pid;
    auto frame = addressBar_->fileDialog(pid);
    if (!frame)
        return KeyDecision::next();
    // The work runs after this call returns, so it captures copies; the bar itself must outlive
    // it.
    return context.swallow([bar = addressBar_, frame = *frame, pid] { bar->showOverPanel(frame, pid); });
}

void PanelAddressBar::markKeys(KeyInterest& keys, InputEnvironment&) {
    keys.add(mac::KeyCode::l, control);
    keys.add(mac::KeyCode::d, option);
    keys.add(mac::KeyCode::f4, 0);
}

}  // namespace cv
