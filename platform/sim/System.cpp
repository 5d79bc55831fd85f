#include "platform/System.h"

#include "platform/sim/Desktop.h"

namespace mac::System {

int majorVersion() {
    return sim::Desktop::shared().systemMajorVersion;
}

bool reduceMotion() {
    return sim::Desktop::shared().reduceMotion;
}

std::string operatingSystemVersionString() {
    const auto& desktop = sim::Desktop::shared();
    return "Version " + std::to_string(desktop.systemMajorVersion) + "." +
           std::to_string(desktop.systemMinorVersion) + " (Build " + desktop.systemBuild + ")";
}

std::optional<std::string> hardwareModel() {
    const auto& model = sim::Desktop::shared().hardwareModel;
    // The value as the system hands it out: a NUL-terminated buffer, read up to the first NUL.
    if (!model)
        return std::nullopt;
    return model->substr(0, model->find('\0'));
}

}  // namespace mac::System
