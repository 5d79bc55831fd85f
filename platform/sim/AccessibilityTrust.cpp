/*
 * Reads the shared simulated desktop's permission flag afresh on each call.
 */
#include "platform/AccessibilityTrust.h"

#include "platform/sim/Desktop.h"

namespace mac {

bool isProcessTrustedForAccessibility() {
    return sim::Desktop::shared().permissions().accessibilityTrusted;
}

}  // namespace mac
