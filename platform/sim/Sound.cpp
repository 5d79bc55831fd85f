/*
 * Counts beeps and collects sound names in memory instead of playing them, so that sim::beepCount
 * and sim::soundsPlayed can report them for the process.
 */
#include "platform/Sound.h"

#include <string>
#include <vector>

#include "platform/sim/SimSound.h"

namespace mac {

namespace {
int beeps = 0;
std::vector<std::string>& played() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void beep() {
    ++beeps;
}

void playSystemSound(std::string_view name) {
    played().emplace_back(name);
}

int sim::beepCount() {
    return beeps;
}

std::vector<std::string> sim::soundsPlayed() {
    return played();
}

}  // namespace mac
