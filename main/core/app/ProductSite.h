#pragma once

#include <string>
#include <string_view>

namespace cv::ProductSite {

// The product's web site, always reached over https.
constexpr std::string_view host = "corvalen.app";

inline std::string root() {
    return "https://" + std::string(host);
}

}  // namespace cv::ProductSite
