#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/settings/SettingsSection.h"
#include "main/switcher/LayoutCheck.h"
#include "platform/Pasteboard.h"

namespace cv {

struct RunningApp;
class FeatureChecks;
class Shortcuts;

// Feature checks 75 to 81: plain paste on a private pasteboard, the switcher's typing filter,
// Finder's new-window command for the Dock, the Open Finder shortcut (put back exactly), the
// fixes' groups on the settings pages, the usage page's wording and the kinds of feedback.
namespace PasteAndSettingsChecks {

void add(FeatureChecks& checks, RunningApp& app);

// The copied item's rich text: 22 bytes of RTF.
inline constexpr const char* copiedRTF = "{\\rtf1 {\\b Bold text}}";
inline constexpr const char* copiedText = "Bold text";

// Check 75 on a private pasteboard "com.corvalen.check." with a new UUID, released on every path.
LayoutCheck plainPaste();
// Check 75's row from what the pasteboard gave back: exactly the plain text and the rich-text
// bytes that were copied.
LayoutCheck plainPasteRow(const std::optional<std::string>& text, const std::optional<mac::Bytes>& rtf);
LayoutCheck typingFilter();
// Check 77; no row when Finder does not run.
std::optional<LayoutCheck> finderNewWindow();
LayoutCheck openFinderShortcut(Shortcuts& shortcuts);
// Check 79 for the fix pages' groups, page after page.
LayoutCheck everyFixInOneGroup(const std::vector<std::vector<SettingsSection::Group>>& pages);
LayoutCheck usageWording();
LayoutCheck feedbackKinds();

}  // namespace PasteAndSettingsChecks

}  // namespace cv
