#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace cv {

// What to do with a key's next key-up: drop it, or write a key code and flags into it.
struct PendingUp {
    enum class Kind : uint8_t { swallow, replace };
    Kind kind = Kind::swallow;
    int64_t code = 0;
    uint64_t flags = 0;
    // The key-down went to the address bar, which gets the dropped key-up too.
    bool toAddressBar = false;

    static PendingUp swallow() { return {}; }
    static PendingUp addressBar() { return {Kind::swallow, 0, 0, true}; }
    static PendingUp replace(int64_t code, uint64_t flags) { return {Kind::replace, code, flags}; }
    bool operator==(const PendingUp&) const = default;
};

// The key-up table of the key road, keyed by the code a key-down arrived with (before any
// rewrite): at most one entry per physical key. Codes of real keyboards are looked up in a fixed
// array, so the common path never allocates.
class PendingKeyUps {
  public:
    void set(int64_t code, PendingUp entry) {
        if (isDirect(code)) {
            // Field by field into the slot: the caller has just written the entry with narrow
            // stores, and copying it as a whole reads them back with wide loads, which the
            // processor cannot forward from those stores and stalls on.
            std::optional<PendingUp>& slot = small_[code];
            if (!slot)
                slot.emplace();
            slot->kind = entry.kind;
            slot->code = entry.code;
            slot->flags = entry.flags;
            slot->toAddressBar = entry.toAddressBar;
        } else {
            // Passed as its fields, so that the common case keeps the entry in registers.
            setLarge(code, entry.kind, entry.code, entry.flags, entry.toAddressBar);
        }
    }
    std::optional<PendingUp> find(int64_t code) const {
        if (isDirect(code))
            return small_[code];
        return findLarge(code);
    }
    // Removes and gives the entry.
    std::optional<PendingUp> take(int64_t code) {
        if (!isDirect(code)) [[unlikely]]
            return takeLarge(code);
        // Field by field, for the reason given at `set`.
        std::optional<PendingUp>& slot = small_[code];
        if (!slot)
            return std::nullopt;
        const PendingUp entry{slot->kind, slot->code, slot->flags, slot->toAddressBar};
        slot.reset();
        return entry;
    }
    void clear(int64_t code) {
        if (isDirect(code))
            small_[code].reset();
        else if (!large_.empty())
            clearLarge(code);
    }
    size_t size() const;

    // Whether the code's entry lives in the fixed array, where it is found without a call.
    static bool isDirect(int64_t code) { return code >= 0 && code < direct; }

  private:
    static constexpr int64_t direct = 128;
    std::optional<PendingUp> findLarge(int64_t code) const;
    // The map's work stays out of line, so the tap's common case inlines to a few stores.
    void setLarge(int64_t code, PendingUp::Kind kind, int64_t replacement, uint64_t flags, bool toAddressBar);
    void clearLarge(int64_t code);
    std::optional<PendingUp> takeLarge(int64_t code);

    std::array<std::optional<PendingUp>, direct> small_{};
    std::map<int64_t, PendingUp> large_;
};

}  // namespace cv
