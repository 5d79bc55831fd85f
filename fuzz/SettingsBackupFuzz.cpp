// A settings file chosen for import. Reading it must never crash, and what it gives is checked:
// every option it keeps is one the file format knows, of that option's kind and, where the option
// has a fixed set of values, one of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/settings/SettingsBackup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using cv::SettingsBackup;
    auto contents = SettingsBackup::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!contents)
        return 0;
    for (const auto& [key, value] : contents->options) {
        const SettingsBackup::Option* known = nullptr;
        for (const auto& option : SettingsBackup::options())
            if (option.key == key)
                known = &option;
        if (!known)
            std::abort();
        bool kindMatches = false;
        switch (known->kind) {
            case SettingsBackup::Kind::boolean:
                kindMatches = value.asBool().has_value();
                break;
            case SettingsBackup::Kind::string:
                kindMatches = value.asText() != nullptr &&
                              (known->values.empty() || std::find(known->values.begin(), known->values.end(),
                                                                  *value.asText()) != known->values.end());
                break;
            case SettingsBackup::Kind::integer:
                kindMatches = value.asInt().has_value() &&
                              (known->values.empty() ||
                               std::find(known->values.begin(), known->values.end(),
                                         std::to_string(*value.asInt())) != known->values.end());
                break;
            case SettingsBackup::Kind::strings:
                kindMatches = value.asList() != nullptr;
                break;
        }
        if (!kindMatches)
            std::abort();
    }
    return 0;
}
