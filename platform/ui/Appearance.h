#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace mac {

// The two looks of the Mac's windows.
enum class Appearance { aqua, darkAqua };

// The system's light or dark mode, the application's own choice over it, and the notice that the
// application's effective appearance changed. Main thread only.
class AppearanceCenter {
  public:
    // What the system is set to (System Settings > Appearance).
    static Appearance system();
    static void setSystem(Appearance a);

    // The application's appearance: none follows the system.
    static std::optional<Appearance> application();
    static void setApplication(std::optional<Appearance> a);

    // The application's choice, or the system's when it has none.
    static Appearance effective();

    // Called after every change of the effective appearance, with the new value. Dropping the
    // handle stops the calls.
    using Observer = std::function<void(Appearance)>;
    using Token = std::shared_ptr<void>;
    [[nodiscard]] static Token observe(Observer observer);
};

// The appearance that colours resolve in while something is drawn or a layer colour is fixed.
// It is set for the duration of a scope.
class DrawingAppearance {
  public:
    explicit DrawingAppearance(Appearance a);
    ~DrawingAppearance();
    DrawingAppearance(const DrawingAppearance&) = delete;
    DrawingAppearance& operator=(const DrawingAppearance&) = delete;

    // The innermost scope's appearance, or the application's effective appearance.
    static Appearance current();

  private:
    std::optional<Appearance> previous_;
};

}  // namespace mac
