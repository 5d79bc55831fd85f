/*
 * Reads and writes one journal file without throwing on file errors: failures come back as false,
 * an empty text or a discarded JSON value. Writes go through writeText(), which replaces the file
 * in one step.
 */
#include "main/selftest/JournalFile.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/RunLoop.h"

namespace cv {

namespace fs = std::filesystem;

bool JournalFile::exists() const {
    std::error_code ec;
    return fs::exists(path_, ec);
}

std::string JournalFile::text() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

nlohmann::json JournalFile::read() const {
    // The last argument turns parse exceptions off; empty text from a missing file is discarded
    // the same way.
    return nlohmann::json::parse(text(), nullptr, false);
}

bool JournalFile::writeText(std::string_view text) const {
    std::error_code ec;
    // An error here is ignored, because the write below then fails and reports it.
    fs::create_directories(path_.parent_path(), ec);
    return mac::writeFileAtomically(path_, text, fs::perms::owner_read | fs::perms::owner_write);
}

bool JournalFile::write(const nlohmann::json& journal) const {
    return writeText(journal.dump(1));
}

void JournalFile::remove() const {
    std::error_code ec;
    fs::remove(path_, ec);
}

void JournalFile::setAside() const {
    std::error_code ec;
    fs::path aside = path_;
    aside += ".unreadable-" + std::to_string(static_cast<long long>(mac::mainLoop().now().sinceEpoch));
    fs::rename(path_, aside, ec);
    if (ec)
        fs::remove(path_, ec);
}

}  // namespace cv
