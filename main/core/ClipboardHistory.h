#pragma once

namespace cv {

// Clipboard history. This holds only what the rest of the core calls until the feature itself
// is built: whether it watches the pasteboard follows `isOn(clipboardHistory)`.
class ClipboardHistory {
  public:
    static ClipboardHistory& shared();

    void start();
    // Starts or stops watching the pasteboard to match `isOn(clipboardHistory)`.
    void settingChanged();
    void open();

    bool watching() const { return watching_; }
    int settingChangedCalls = 0;

  private:
    ClipboardHistory() = default;
    bool watching_ = false;
};

}  // namespace cv
