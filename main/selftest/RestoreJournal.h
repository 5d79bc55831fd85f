#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "main/selftest/JournalFile.h"
#include "platform/PrefValue.h"

namespace cv {

// What a self-test run changes, written down before it changes it, so that it is all put back:
// at the end of every run, finished or stopped, before a quit or relaunch during a run, and at
// the next launch when a crash ended the run. The journal is one private file (0600), replaced
// atomically at every addition; putting it back removes it, so restoring twice equals once. A
// journal that cannot be read is set aside, never half applied.
class RestoreJournal {
  public:
    enum class Outcome { none, restored, setAside };

    explicit RestoreJournal(std::filesystem::path file = defaultPath());
    ~RestoreJournal();

    // "Library/Application Support/Corvalen/Corvalen-selftest-journal.json".
    static std::filesystem::path defaultPath();

    // Takes Corvalen's whole preferences domain, the Finder and global keys that fixes own, the
    // general pasteboard and the output volume, with the run's folder, and writes the journal.
    // False, with nothing written, when the journal cannot be kept. The keys of the domain that
    // the site's replies write are put back only when a test kept them (`keepKey`): what the site
    // answered during the run stands.
    bool begin(const std::filesystem::path& runFolder);
    bool isOpen() const { return open_; }
    // Whether its file is there: open, or left behind by an earlier run.
    bool hasFile() const { return file_.exists(); }
    // Opens a journal of these preference keys alone, for changes made outside a run: putting
    // it back writes only them (Corvalen's whole domain, the pasteboard and the volume are not
    // part of it). False, with nothing written, when the journal cannot be kept.
    bool beginKeys(const std::vector<std::pair<std::string_view, std::string_view>>& keys);
    // Removes the journal without putting anything back: its changes were put back already.
    void discard();
    // Adds one preference key as it is now, before a test changes it (the first value taken for
    // a key is the one put back).
    bool keepKey(std::string_view domain, std::string_view key);
    // Adds a file or folder a test makes outside the run's folder, removed when putting back.
    bool keepPath(const std::filesystem::path& path);
    // The folders whose documents are the tests' own: the run's folder of this journal, or of
    // one left behind.
    std::vector<std::filesystem::path> testFolders() const;
    // Corvalen's preferences domain as the journal holds it, for a caller that tells the
    // subsystems before it is written back; absent when it did not exist or nothing is open.
    std::optional<mac::PrefValue::Dictionary> appDomain() const;

    // Puts back what the journal file holds and removes it.
    Outcome restore();

    // A preference value as JSON with its type kept, and back (nothing for JSON that
    // `encodeValue` did not write); for the other journals.
    static nlohmann::json encodeValue(const mac::PrefValue& value);
    static std::optional<mac::PrefValue> decodeValue(const nlohmann::json& json);

  private:
    bool write();

    JournalFile file_;
    // Held apart so that the header needs only the JSON library's declarations.
    std::unique_ptr<nlohmann::json> journal_;
    bool open_ = false;
};

}  // namespace cv
