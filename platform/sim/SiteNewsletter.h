#pragma once

#include "platform/sim/SiteStandIn.h"

namespace mac::sim {

// The site's newsletter endpoints on its stand-in: "/api/subscribe" and "/api/unsubscribe"
// take a JSON object with an "email" and an "app_key" and answer {"ok": true}, or
// {"ok": false, "error": ...} for a body they cannot take.
void serveNewsletter(SiteStandIn& site);

}  // namespace mac::sim
