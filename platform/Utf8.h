#pragma once

#include <string>
#include <string_view>

namespace mac {

// The text decoded as UTF-8 with each invalid sequence replaced by U+FFFD (one replacement for
// each maximal invalid part, as text decoders on the Mac do). Valid text comes back unchanged.
std::string repairedUtf8(std::string_view bytes);

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The code points of UTF-8 text; each byte that starts no complete sequence gives U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// Removes the last character (one code point, all of its bytes) of UTF-8 text, as Backspace does.
void removeLastCharacter(std::string& text);

// User-perceived characters (grapheme clusters, so a letter with combining marks counts once)
// of UTF-8 text: how many there are, and the text of the first `count` of them.
size_t characterCount(std::string_view text);
std::string leadingCharacters(std::string_view text, size_t count);
// The text with each user-perceived character cut to its first `limit` code points (a letter and
// its first marks), so that marks stacked without end cost nothing to lay out.
std::string withCodePointsPerCharacter(std::string_view text, size_t limit);

}  // namespace mac
