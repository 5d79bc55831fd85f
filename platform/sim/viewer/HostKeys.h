#pragma once

#include <cstdint>
#include <optional>

namespace mac::sim {

// What a key of the host's keyboard is on the simulated Mac, by its physical position (the
// host's scan code): the Mac's virtual key on an ANSI layout, the ISO key beside the left Shift
// as the section key, Insert as Help, Print Screen, Scroll Lock and Pause as F13 to F15 (as on a
// Mac with a PC keyboard), the Windows key as Command and Alt as Option (or the other way round
// when `swapOptionCommand`), and the media volume keys as the system's volume buttons.
struct HostKey {
    enum class Kind { key, modifier, capsLock, volume };
    Kind kind = Kind::key;
    // The Mac virtual key; for `volume`, the system's button number (0 up, 1 down, 7 mute).
    uint16_t code = 0;
};

// Nothing for keys the simulated Mac has no key for.
std::optional<HostKey> hostKey(int sdlScancode, bool swapOptionCommand);

}  // namespace mac::sim
