#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "main/finder/DesktopScripting.h"
#include "main/selftest/JournalFile.h"

namespace cv {

// The user's desktop as it was before the self-test or the UI explorer changed it: every icon's
// position, Finder's arrangement, the desktop order's switch, its auto-arrange option and its
// remembered icon positions, and the items made on the Desktop. It is one private file (0600),
// written before the first change and removed once everything is back, so that a stop, a quit
// or a crash leaves the Desktop as it was after the next launch. Icons go back only while
// Corvalen may script Finder: until then the file keeps them for a later launch. Main thread.
class DesktopJournal {
  public:
    enum class Outcome { none, restored, pending };

    explicit DesktopJournal(std::filesystem::path file);
    ~DesktopJournal();

    // "Library/Application Support/Corvalen/" followed by `name`.
    static std::filesystem::path pathFor(std::string_view name);

    // Writes down `desktop`, a reading taken before any change, and the three settings as they
    // are stored now. A journal still waiting for Finder (put it back with `restore` before
    // reading the desktop) stays as the older and truer desktop, and this one is not begun.
    // False, with nothing written, when the journal cannot be kept or one is still waiting.
    bool begin(const DesktopScripting::Desktop& desktop);
    bool isOpen() const { return open_; }
    // Whether its file is there: open, or left behind by an earlier run.
    bool hasFile() const { return file_.exists(); }
    // Writes down an item before it is made on the Desktop, so that it is removed when putting
    // back; `dropItem` takes it off again when it could not be made (its name was taken).
    bool keepItem(const std::filesystem::path& item);
    void dropItem(const std::filesystem::path& item);
    // Removes the journal: its maker put everything back itself.
    void discard();

    // Puts back what the file holds: the items made are removed and the settings written back
    // exactly (an absent one removed), then, when Finder may be scripted and an icon lies more
    // than 2 points from its place or the arrangement differs, every icon and the arrangement
    // go back. `pending` keeps the icons alone in the file for a later call.
    Outcome restore();

  private:
    bool write();

    JournalFile file_;
    // Held apart so that the header needs only the JSON library's declarations.
    std::unique_ptr<nlohmann::json> journal_;
    bool open_ = false;
};

}  // namespace cv
