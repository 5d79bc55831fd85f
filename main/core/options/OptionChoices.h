#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cv {

// The choices of an option shown in a pop-up: their titles in order, and the one chosen now.
struct OptionChoices {
    std::vector<std::string> titles;
    size_t chosen = 0;
};

}  // namespace cv
