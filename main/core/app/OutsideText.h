#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cv {

// Text and structure that come from outside (a web reply, the update feed, a chosen file),
// bounded before they reach the screen or a parser that builds a tree.
namespace OutsideText {

// The most characters of outside text shown; longer text is cut and ends in "…".
inline constexpr size_t maxCharacters = 300;
// What a failure shows when the site's words leave nothing readable.
inline constexpr std::string_view tryAgainText = "Please try again in a moment.";
// The most code points one character keeps (a letter and its marks); marks past them are dropped.
inline constexpr size_t maxCodePointsPerCharacter = 8;
// How deeply the JSON documents read from outside may nest.
inline constexpr int maxJsonDepth = 8;

// `text` as it may be shown: markup reduced to its text (tags dropped, scripts and styles
// with their contents, the common entities decoded), every run of white space, line breaks and
// control characters made one space, no space at either end, each character with at most
// `maxCodePointsPerCharacter` code points, and at most `maxCharacters` user-perceived characters,
// cut between characters and followed by "…". Empty when nothing readable is left. Stops reading
// once it holds more than it can show.
std::string bounded(std::string_view text);
// What `bounded` gives, found the general way: by the character boundaries of the whole text.
// `bounded` takes a shortcut for text whose every code point is a character of its own; tests
// hold the two to the same results.
std::string boundedByCharacters(std::string_view text);
// `bounded(text)`, or `tryAgainText` when that is empty.
std::string shownOrTryAgain(std::string_view text);

// Whether JSON text nests arrays and objects at most `levels` deep. Reads the characters once
// and stops at the first level too deep, without building anything.
bool nestsWithin(std::string_view json, int levels = maxJsonDepth);

}  // namespace OutsideText

}  // namespace cv
