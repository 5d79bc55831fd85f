/*
 * Simulates the login item in memory: the LoginItem calls and the SimLoginItem controls work on
 * one shared state, which lasts as long as the process.
 */
#include "platform/sim/SimLoginItem.h"

namespace mac {

namespace {
struct State {
    LoginItem::Status status = LoginItem::Status::notRegistered;
    bool refuses = false;
    int attempts = 0;
    std::function<void(LoginItem::Status)> changed;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

LoginItem::Status LoginItem::status() {
    return state().status;
}

bool LoginItem::registerMainApp() {
    // Counted before the refusal check, so refused attempts show in registrationAttempts too; a
    // refusal leaves the status alone and does not call the handler.
    ++state().attempts;
    if (state().refuses)
        return false;
    state().status = Status::enabled;
    if (state().changed)
        state().changed(state().status);
    return true;
}

bool LoginItem::unregisterMainApp() {
    state().status = Status::notRegistered;
    if (state().changed)
        state().changed(state().status);
    return true;
}

namespace sim::SimLoginItem {
void reset() {
    // Also drops the change handler, so it has to be set again after a reset.
    state() = State{};
}
void setStatus(LoginItem::Status status) {
    // Changes the status without calling the handler, unlike registering and unregistering.
    state().status = status;
}
void setRefusesRegistration(bool refuses) {
    state().refuses = refuses;
}
int registrationAttempts() {
    return state().attempts;
}
void setChangeHandler(std::function<void(LoginItem::Status)> handler) {
    state().changed = std::move(handler);
}
}  // namespace sim::SimLoginItem

}  // namespace mac
