/*
 * Swaps the general pasteboard's content for its text alone, posts Command+V, and puts the earlier
 * content back from a timer. The single pending record links the steps: it holds the saved items,
 * the change count left by the temporary text and the timer. The change count tells whether
 * anybody else has written to the pasteboard since, and it decides both which snapshot to keep and
 * whether to restore at all.
 */
#include "main/core/keys/PlainPaste.h"

#include "main/core/app/BreakTable.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"
#include "platform/Sound.h"

namespace cv {

// The timer's callback captures this object, so it must not outlive it.
PlainPaste::~PlainPaste() {
    if (pending_ && pending_->timer)
        pending_->timer->invalidate();
}

void PlainPaste::paste() {
    auto pasteboard = mac::Pasteboard::general();
    auto text = pasteboard.string();
    if (!text || text->empty()) {
        mac::beep();
        return;
    }
    auto& waiting = pending_;
    // While an earlier plain paste waits to restore, the pasteboard holds our own plain text and
    // the user's copy is the one kept then.
    const bool ours = waiting && pasteboard.changeCount() == waiting->changeCount;
    // This has to happen before the reset below, which destroys the saved items. If the count
    // differs, the user has copied something new, and that becomes the snapshot.
    Snapshot original = ours ? std::move(waiting->original) : snapshot(pasteboard);
    // The old timer would otherwise act on the new record: with pastes at 0 s and 0.5 s it would
    // restore at 0.6 s instead of 1.1 s.
    if (waiting && waiting->timer)
        waiting->timer->invalidate();
    waiting.reset();

    pasteboard.clearContents();
    pasteboard.setString(*text);
    pasteboard.setString("", transientType);
    // Read after the last write, so an equal count later means that nothing has been written
    // since.
    const int64_t count = pasteboard.changeCount();
    postOwnKeystroke(mac::KeyCode::v, Flag::command);

    waiting = Pending{std::move(original), count, nullptr};
    waiting->timer = mac::mainLoop().scheduleTimer(restoreAfter, false, [this](mac::Timer&) {
        auto& w = pending_;
        if (!w)
            return;
        auto board = mac::Pasteboard::general();
        // On a different count the newer copy stays and the snapshot is dropped.
        if (board.changeCount() == w->changeCount) {
            restore(w->original, board);
            // Putting the user's copy back is no new copy for the history.
            if (restored)
                restored();
        }
        w.reset();
    });
}

PlainPaste::Snapshot PlainPaste::snapshot(const mac::Pasteboard& pasteboard) {
    Snapshot out;
    for (const auto& item : pasteboard.items()) {
        std::vector<std::pair<std::string, mac::Bytes>> entry;
        // Types without data are left out, but the item keeps its place even when its entry ends
        // up empty.
        for (const auto& type : item.types())
            if (auto data = item.data(type))
                entry.emplace_back(type, std::move(*data));
        out.push_back(std::move(entry));
    }
    return out;
}

void PlainPaste::restore(const Snapshot& snapshot, const mac::Pasteboard& pasteboard) {
    pasteboard.clearContents();
    std::vector<mac::PasteboardItem> items;
    for (const auto& entry : snapshot) {
        mac::PasteboardItem item;
        for (const auto& [type, data] : entry)
            item.setData(type, data);
        items.push_back(std::move(item));
    }
    if (!items.empty() && !BreakTable::isBroken(FeatureBreak::plainPaste))
        pasteboard.writeItems(items);
}

}  // namespace cv
