#pragma once

namespace mac {

// The running application's registration as a login item (it starts when the user logs in).
class LoginItem {
  public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    static Status status();
    // Registers the main application; false when the system refused.
    static bool registerMainApp();
    // Removes the registration; false when the system refused.
    static bool unregisterMainApp();
};

}  // namespace mac
