/*
 * Keeps named pasteboards in process memory, each a change count and a list of items. A Pasteboard
 * looks its board up by name at every call, so objects with the same name share contents. One
 * mutex guards the whole store, and what callers get back is a copy made under it. The usual order
 * is clearContents, which advances the count, then writes, which leave it alone.
 */
#include "platform/Pasteboard.h"

#include "platform/sim/PasteboardStore.h"

#include <map>
#include <mutex>

namespace mac {

namespace {

// The session's pasteboards. Applications of the simulated Mac run in this process, so one
// store serves them all.
struct Board {
    int64_t changeCount = 0;
    std::vector<PasteboardItem> items;
};

std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

// Callers hold storeMutex() for as long as they use the map or a reference into it.
std::map<std::string, Board>& boards() {
    static std::map<std::string, Board> all;
    return all;
}

// Creates an empty board for an unknown name, so even reading a change count or the items makes
// the pasteboard exist.
Board& board(const std::string& name) {
    return boards()[name];
}

}  // namespace

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    for (const auto& [type, data] : entries_)
        out.push_back(type);
    return out;
}

std::optional<Bytes> PasteboardItem::data(const std::string& type) const {
    for (const auto& [t, d] : entries_)
        if (t == type)
            return d;
    return std::nullopt;
}

std::optional<std::string> PasteboardItem::string(const std::string& type) const {
    auto d = data(type);
    if (!d)
        return std::nullopt;
    return std::string(d->begin(), d->end());
}

// A type already present keeps its place and gets the new bytes; a new one goes last, so types()
// lists them in the order first set.
void PasteboardItem::setData(const std::string& type, Bytes data) {
    for (auto& [t, d] : entries_)
        if (t == type) {
            d = std::move(data);
            return;
        }
    entries_.emplace_back(type, std::move(data));
}

void PasteboardItem::setString(const std::string& type, const std::string& text) {
    setData(type, Bytes(text.begin(), text.end()));
}

Pasteboard Pasteboard::general() {
    return Pasteboard("Apple CFPasteboard general");
}

Pasteboard Pasteboard::named(const std::string& name) {
    return Pasteboard(name);
}

void Pasteboard::releaseGlobally() const {
    std::lock_guard lock(storeMutex());
    // The count goes with the board: a later use of the name starts again from 0.
    boards().erase(name_);
}

bool Pasteboard::exists(const std::string& name) {
    std::lock_guard lock(storeMutex());
    // Asks the map directly, since board() would create the name being asked about.
    return boards().contains(name);
}

int64_t Pasteboard::changeCount() const {
    std::lock_guard lock(storeMutex());
    return board(name_).changeCount;
}

int64_t Pasteboard::clearContents() const {
    std::lock_guard lock(storeMutex());
    Board& b = board(name_);
    b.items.clear();
    // Advances even when the board was already empty: a count of 4 becomes 5, and 5 is returned.
    return ++b.changeCount;
}

bool Pasteboard::writeItems(const std::vector<PasteboardItem>& items) const {
    if (items.empty())
        return false;
    std::lock_guard lock(storeMutex());
    Board& b = board(name_);
    // Appends after the items already there.
    b.items.insert(b.items.end(), items.begin(), items.end());
    return true;
}

std::vector<PasteboardItem> Pasteboard::items() const {
    std::lock_guard lock(storeMutex());
    return board(name_).items;
}

std::vector<std::string> Pasteboard::types() const {
    std::lock_guard lock(storeMutex());
    const Board& b = board(name_);
    return b.items.empty() ? std::vector<std::string>{} : b.items.front().types();
}

std::optional<Bytes> Pasteboard::data(const std::string& type) const {
    std::lock_guard lock(storeMutex());
    const Board& b = board(name_);
    // Only the first item is consulted; a type held just by the second gives nothing.
    return b.items.empty() ? std::nullopt : b.items.front().data(type);
}

std::optional<std::string> Pasteboard::string(const std::string& type) const {
    std::lock_guard lock(storeMutex());
    const Board& b = board(name_);
    return b.items.empty() ? std::nullopt : b.items.front().string(type);
}

bool Pasteboard::setData(const std::string& type, Bytes data) const {
    std::lock_guard lock(storeMutex());
    Board& b = board(name_);
    if (b.items.empty())
        b.items.emplace_back();
    b.items.front().setData(type, std::move(data));
    return true;
}

bool Pasteboard::setString(const std::string& text, const std::string& type) const {
    // Takes no lock here: setData locks the mutex, which is not recursive.
    return setData(type, Bytes(text.begin(), text.end()));
}

namespace sim {

std::vector<std::string> pasteboardNames() {
    std::lock_guard lock(storeMutex());
    std::vector<std::string> names;
    for (const auto& [name, b] : boards())
        names.push_back(name);
    return names;
}

}  // namespace sim

}  // namespace mac
