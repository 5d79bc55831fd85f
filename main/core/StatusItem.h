#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cv {

// The status item's button as Corvalen sets it: its template image, the update badge as its
// title, its accessibility label, and the dimmed look while paused (it stays clickable).
struct StatusItem {
    static constexpr double imageSize = 18;

    // The image resource "MenuBarIcon"; nothing when the bundle lacks it (a system symbol then
    // stands in its place).
    std::optional<std::filesystem::path> image;
    std::string fallbackSymbol;
    // "!" in red while an update waits, else empty.
    std::string title;
    std::string accessibilityLabel = "Corvalen";
    bool dimmed = false;

    // Gives the button its image.
    void setUpIcon();
    // Shows or clears the update badge from the waiting update's version.
    void showUpdateBadge(const std::optional<std::string>& updateVersion);
};

}  // namespace cv
