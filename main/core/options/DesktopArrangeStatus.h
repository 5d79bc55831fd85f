#pragma once

#include <string>
#include <utility>

namespace cv {

// The outcome of an arrange of the desktop icons, and what the desktop order shows.
struct DesktopArrangeStatus {
    enum class Kind { idle, arranged, failed, notAllowed, stacks };
    Kind kind = Kind::idle;
    int total = 0;        // arranged: items on the desktop
    int moved = 0;        // arranged: moves Finder carried out
    std::string message;  // failed: the text shown to the user

    static DesktopArrangeStatus idle() { return {}; }
    static DesktopArrangeStatus arranged(int total, int moved) { return {Kind::arranged, total, moved, {}}; }
    static DesktopArrangeStatus failed(std::string message) {
        return {Kind::failed, 0, 0, std::move(message)};
    }
    static DesktopArrangeStatus notAllowed() { return {Kind::notAllowed, 0, 0, {}}; }
    static DesktopArrangeStatus stacks() { return {Kind::stacks, 0, 0, {}}; }
    bool operator==(const DesktopArrangeStatus&) const = default;
};

}  // namespace cv
