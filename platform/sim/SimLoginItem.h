#pragma once

#include <functional>

#include "platform/LoginItem.h"

namespace mac::sim::SimLoginItem {

// The simulated system's login-item state, for tests.
void reset();
void setStatus(LoginItem::Status status);
// Makes every registration fail (as when the system refuses it).
void setRefusesRegistration(bool refuses);
// How many registrations were asked for, refused ones included.
int registrationAttempts();
// Told after the application registered or unregistered itself, so that the simulated system
// can keep the state in its home; none by default.
void setChangeHandler(std::function<void(LoginItem::Status)> handler);

}  // namespace mac::sim::SimLoginItem
