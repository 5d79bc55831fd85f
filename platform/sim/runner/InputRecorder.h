#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace mac::sim {

class HidSystem;

// Writes every event that went through the event stream (after the taps at its head, Corvalen's
// among them) to a file, one line each: the type, the key and its flags, or the scroll amounts and
// whether the scroll is continuous. For scripted runs that check what reached the system.
class InputRecorder {
  public:
    // Nothing when the file cannot be opened.
    static std::unique_ptr<InputRecorder> start(HidSystem& hid, const std::filesystem::path& file);
    ~InputRecorder();

  private:
    InputRecorder(HidSystem& hid, std::FILE* file);
    HidSystem& hid_;
    std::FILE* file_;
    uint64_t tap_ = 0;
};

}  // namespace mac::sim
