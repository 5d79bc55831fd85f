#pragma once

#include <cairo.h>

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Image.h"

namespace mac::sim {

// A picture rendered for one size in device pixels, shared by every drawer that shows it.
using IconSurface = std::shared_ptr<cairo_surface_t>;

// The icon themes the simulated Mac draws applications, files and folders with: named icons
// looked up in theme folders (freedesktop layout: <theme>/<size>/<context>/<name>.svg|png), SVG
// drawn with librsvg, PNG scaled with Cairo. Each rendering is kept per name and size in a cache
// of bounded size, so a frame that shows the same icon many times renders it once. Safe to use
// from any thread.
class IconTheme {
  public:
    // The themes this machine has: the vector theme first, then the bitmap theme.
    IconTheme();
    explicit IconTheme(std::vector<std::filesystem::path> themeFolders);

    // Replaces the themes searched (a missing folder is skipped) and empties the cache.
    void setThemeFolders(std::vector<std::filesystem::path> themeFolders);
    const std::vector<std::filesystem::path>& themeFolders() const { return folders_; }

    // The first of `names` that a theme has, rendered `pixels` wide and high; each theme is
    // searched for every name before the next theme. Null when none has any of them.
    IconSurface surface(const std::vector<std::string>& names, int pixels);
    // A picture file (SVG or PNG) rendered `pixels` wide and high, kept in the same cache; null
    // for a file that is missing, too large or not a picture.
    IconSurface fileSurface(const std::filesystem::path& file, int pixels);

    // A plain square in a colour, `pixels` wide and high, kept in the same cache: what stands in
    // when no theme has an icon.
    IconSurface square(uint32_t rgb, int pixels);

    // How many renderings the cache holds; never more than `capacity`.
    size_t cachedCount() const;
    static constexpr size_t capacity = 512;
    // Picture files larger than this are not read.
    static constexpr uintmax_t maxFileBytes = 1 << 20;

    // Sizes asked for are kept within these bounds.
    static int clampedPixels(int pixels);

  private:
    std::optional<std::filesystem::path> find(const std::filesystem::path& theme, const std::string& name,
                                              int pixels) const;
    IconSurface cached(const std::string& key);
    void keep(const std::string& key, IconSurface surface);

    std::vector<std::filesystem::path> folders_;
    mutable std::mutex lock_;
    // Most recently used first; a null surface records a name no theme has.
    std::list<std::pair<std::string, IconSurface>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, IconSurface>>::iterator> index_;
};

namespace IconArt {

// Renders a picture file (SVG or PNG) `pixels` wide and high, uncached; null when it cannot.
IconSurface renderFile(const std::filesystem::path& file, int pixels);
// A rounded square in a colour: the drawing that stands in when no theme is installed.
IconSurface square(uint32_t rgb, int pixels);
// The surface's pixels as an Image (red, green, blue, alpha, premultiplied).
Image toImage(const IconSurface& surface);
// Paints the surface into the square at (x, y) of side `size` in user space.
void paint(cairo_t* cr, const IconSurface& surface, double x, double y, double size, double alpha = 1);
// The device pixels a square of side `size` covers under the context's matrix.
int devicePixels(cairo_t* cr, double size);

}  // namespace IconArt

}  // namespace mac::sim
