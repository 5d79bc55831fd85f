#pragma once

#include "platform/LoginItem.h"

namespace mac::sim::SimLoginItem {

// The simulated system's login-item state, for tests.
void reset();
void setStatus(LoginItem::Status status);
// Makes every registration fail (as when the system refuses it).
void setRefusesRegistration(bool refuses);
// How many registrations were asked for, refused ones included.
int registrationAttempts();

}  // namespace mac::sim::SimLoginItem
