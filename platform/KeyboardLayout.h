#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mac {

// The keyboard layout the user types with, as the text input system has it. A key code names a
// key's place on the keyboard; what the key types depends on the layout (the key that types "q"
// on a U.S. layout types "a" on a French one), so whatever names a key or matches what it types
// asks here.
namespace KeyboardLayout {

// The layout in use, by its input source identifier ("com.apple.keylayout.US").
std::string currentIdentifier();

// What the key types on the layout in use, with Shift when `shift`; empty for keys that type
// nothing (arrows, function keys, modifiers). A dead key (an accent that waits for the next
// letter) gives its accent on its own. Cheap enough for an event tap.
std::string characters(uint16_t keyCode, bool shift = false);

// Calls `handler` on the main thread after the user chose another layout. Answers a token for
// removing the handler.
uint64_t addChangeHandler(std::function<void()> handler);
void removeChangeHandler(uint64_t token);

}  // namespace KeyboardLayout

}  // namespace mac
