#pragma once

namespace mac::sim {

class Desktop;
class SimHome;

// What a new home folder holds the first time the simulated Mac boots in it: a few documents
// and desktop files, a TextEdit window with paragraphs to try the keys on and a Finder window of
// Documents beside it. Later boots of the same home leave everything as the user left it.
namespace FirstBoot {

// Writes the files when the home is new; answers whether it was.
bool prepareFiles(const SimHome& home);
// Opens the two windows; Finder must be running.
void openWindows(Desktop& desktop, const SimHome& home);

}  // namespace FirstBoot

}  // namespace mac::sim
