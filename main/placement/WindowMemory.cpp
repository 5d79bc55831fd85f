#include "main/placement/WindowMemory.h"

#include <algorithm>
#include <set>

#include "platform/WindowList.h"

namespace cv {

WindowKey WindowKey::of(const mac::AXElement& window) {
    WindowKey key;
    key.pid = window.pid().ok() ? *window.pid() : 0;
    if (auto number = window.windowNumber(); number && *number != 0)
        key.number = *number;
    else
        key.element = window;
    return key;
}

bool WindowKey::operator==(const WindowKey& other) const {
    if (number != 0 && other.number != 0)
        return pid == other.pid && number == other.number;
    if (number != 0 || other.number != 0)
        return false;
    return element == other.element;
}

namespace {

template <class List>
auto find(List& list, const WindowKey& key) {
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

std::optional<mac::Rect> WindowMemory::savedFrame(const WindowKey& key) const {
    auto it = find(saved_, key);
    return it == saved_.end() ? std::nullopt : std::optional(it->second);
}

void WindowMemory::saveFrameOnce(const WindowKey& key, const mac::Rect& frame) {
    prune();
    if (find(saved_, key) == saved_.end())
        saved_.emplace_back(key, frame);
}

std::optional<mac::Rect> WindowMemory::takeSavedFrame(const WindowKey& key) {
    auto it = find(saved_, key);
    if (it == saved_.end())
        return std::nullopt;
    mac::Rect frame = it->second;
    saved_.erase(it);
    return frame;
}

std::optional<WindowMemory::LastSnap> WindowMemory::lastSnap(const WindowKey& key) const {
    auto it = find(last_, key);
    return it == last_.end() ? std::nullopt : std::optional(it->second);
}

void WindowMemory::setLastSnap(const WindowKey& key, LastSnap snap) {
    prune();
    if (auto it = find(last_, key); it != last_.end())
        it->second = snap;
    else
        last_.emplace_back(key, snap);
}

void WindowMemory::forgetLastSnap(const WindowKey& key) {
    if (auto it = find(last_, key); it != last_.end())
        last_.erase(it);
}

void WindowMemory::prune() {
    if (saved_.empty() && last_.empty())
        return;
    // Numbered windows are looked up in one window-list request; a window known only by its
    // element is gone when its element no longer answers for anything.
    std::set<std::pair<int32_t, uint32_t>> alive;
    for (const mac::WindowInfo& w : mac::copyWindowList(mac::WindowListOption::all))
        alive.insert({w.ownerPid, w.number});
    auto gone = [&](const auto& entry) {
        const WindowKey& k = entry.first;
        if (k.number != 0)
            return !alive.contains({k.pid, k.number});
        auto role = k.element.attribute("AXRole");
        return !role && role.error() == mac::AXError::invalidUIElement;
    };
    std::erase_if(saved_, gone);
    std::erase_if(last_, gone);
}

}  // namespace cv
