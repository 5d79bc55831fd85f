/*
 * Registers a callback with the simulated desktop's input system and keeps the id it gets back;
 * enabling, state queries and removal all go through that id.
 */
#include "platform/EventTap.h"

#include "platform/sim/Desktop.h"

namespace mac {

std::shared_ptr<EventTap> EventTap::create(TapPlacement placement, TapKind kind, EventMask mask,
                                           Callback callback) {
    auto& desktop = sim::Desktop::shared();
    // Callers must check for null, returned without the permission or a callback.
    if (!desktop.permissions().accessibilityTrusted || !callback)
        return nullptr;
    return std::make_shared<EventTap>(desktop.hid().addTap(placement, kind, mask, std::move(callback)));
}

EventTap::~EventTap() {
    // After an explicit invalidate() this passes the same id to removeTap again.
    invalidate();
}

void EventTap::setEnabled(bool enabled) {
    sim::Desktop::shared().hid().setTapEnabled(id_, enabled);
}

bool EventTap::isEnabled() const {
    return sim::Desktop::shared().hid().tapEnabled(id_);
}

void EventTap::invalidate() {
    sim::Desktop::shared().hid().removeTap(id_);
}

bool EventTap::isValid() const {
    return sim::Desktop::shared().hid().tapExists(id_);
}

}  // namespace mac
