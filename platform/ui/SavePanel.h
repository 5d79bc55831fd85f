#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {

// Responses of open and save panels.
namespace PanelResponse {
inline constexpr int cancel = 0;
inline constexpr int ok = 1;
}  // namespace PanelResponse

// The save panel: the user picks a folder and a file name. The folder must exist; the name
// must be a plain file name.
class SavePanel {
  public:
    SavePanel();
    virtual ~SavePanel() = default;

    std::string message;
    std::string prompt = "Save";
    std::string title;
    std::string nameFieldStringValue;
    // Where the panel starts; empty: the folder last used, or Documents.
    std::string directory;
    // File name extensions the panel accepts ("json"); empty accepts any.
    std::vector<std::string> allowedExtensions;

    // Shows the panel modally; answers ok or cancel.
    int runModal();
    // The chosen file after ok.
    const std::string& path() const { return path_; }
    Window& window();

  protected:
    // Checks what the user typed; true confirms the panel.
    virtual bool accept(const std::string& where, const std::string& name);
    virtual void build();
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> whereField_;
    std::shared_ptr<TextField> nameField_;
    std::string path_;
    bool hasExtension(const std::string& path) const;
};

// The open panel: the user picks one or more existing files or folders. Paths are typed into
// the panel's location field, one a line.
class OpenPanel : public SavePanel {
  public:
    OpenPanel();

    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Only applications may be chosen: their bundles count as files, not folders.
    bool applicationsOnly = false;

    const std::vector<std::string>& paths() const { return paths_; }

  protected:
    bool accept(const std::string& where, const std::string& name) override;
    void build() override;

  private:
    std::vector<std::string> paths_;
};

}  // namespace mac
