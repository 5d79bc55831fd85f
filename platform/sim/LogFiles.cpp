#include "platform/LogFiles.h"

#include <string>

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/Utf8.h"

namespace mac {

namespace {

bool isPlainTopic(std::string_view topic) {
    return !topic.empty() && topic.find('/') == std::string_view::npos &&
           topic.find('\0') == std::string_view::npos;
}

}  // namespace

std::filesystem::path LogFiles::path(std::string_view topic, std::string_view extension) {
    return FileLocations::logs() / ("Corvalen-" + std::string(topic) + std::string(extension));
}

bool LogFiles::writeText(std::string_view topic, std::string_view text) {
    if (!isPlainTopic(topic))
        return false;
    return writeFileAtomically(path(topic, ".log"), repairedUtf8(text));
}

bool LogFiles::writePicture(std::string_view topic, std::span<const uint8_t> png) {
    if (!isPlainTopic(topic))
        return false;
    return writeFileAtomically(path(topic, ".png"),
                               std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace mac
