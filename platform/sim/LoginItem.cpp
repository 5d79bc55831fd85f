#include "platform/sim/SimLoginItem.h"

namespace mac {

namespace {
struct State {
    LoginItem::Status status = LoginItem::Status::notRegistered;
    bool refuses = false;
    int attempts = 0;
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
    ++state().attempts;
    if (state().refuses)
        return false;
    state().status = Status::enabled;
    return true;
}

bool LoginItem::unregisterMainApp() {
    state().status = Status::notRegistered;
    return true;
}

namespace sim::SimLoginItem {
void reset() {
    state() = State{};
}
void setStatus(LoginItem::Status status) {
    state().status = status;
}
void setRefusesRegistration(bool refuses) {
    state().refuses = refuses;
}
int registrationAttempts() {
    return state().attempts;
}
}  // namespace sim::SimLoginItem

}  // namespace mac
