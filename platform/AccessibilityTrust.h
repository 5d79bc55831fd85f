#pragma once

namespace mac {

// Whether the user has granted this process the Accessibility permission, without prompting.
bool isProcessTrustedForAccessibility();

}  // namespace mac
