#pragma once

// An application whose one window holds a tree of Accessibility elements that a test lays out:
// groups with children and items that carry a URL, as a file manager's window shows them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimApp.h"

namespace cv::test {

class AXTreeApp : public mac::sim::SimApp {
  public:
    AXTreeApp() : SimApp("com.example.tree", "Tree") {}

    struct Node {
        std::vector<uint32_t> children;
        std::optional<std::string> url;
    };
    // Element 0 is the window; others are numbered as they are added.
    std::map<uint32_t, Node> nodes{{0, {}}};

    uint32_t add(uint32_t parent, std::optional<std::string> url = std::nullopt) {
        uint32_t id = static_cast<uint32_t>(nodes.size());
        nodes[id].url = std::move(url);
        nodes[parent].children.push_back(id);
        return id;
    }

    std::vector<uint32_t> axChildren(uint32_t, uint32_t element) const override {
        auto it = nodes.find(element);
        return it == nodes.end() ? std::vector<uint32_t>{} : it->second.children;
    }
    mac::AXResult<mac::AXValue> axAttribute(uint32_t, uint32_t element,
                                            std::string_view name) const override {
        auto it = nodes.find(element);
        if (it == nodes.end() || element == 0)
            return mac::AXError::attributeUnsupported;
        if (name == "AXRole")
            return mac::AXValue(std::string(it->second.url ? "AXImage" : "AXGroup"));
        if (name == "AXURL" && it->second.url)
            return mac::AXValue(*it->second.url);
        return mac::AXError::attributeUnsupported;
    }
};

}  // namespace cv::test
