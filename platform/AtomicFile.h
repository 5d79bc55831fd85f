#pragma once

#include <filesystem>
#include <string_view>

namespace mac {

// Replaces the file at `path` with `bytes` so that a reader sees either the old or the new file,
// never a part of one, also when the writer dies midway: the bytes go to a temporary file in the
// same folder, which is flushed to the disk and then renamed over `path`. In the system's temporary
// folder, whose files a restart does not keep, nothing is flushed. The folder must exist.
// Answers false when anything fails; the old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same, with the file's permissions set before it takes the place of the old one (0600 keeps
// a file private from its first byte on).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms mode);
// Makes a new file at `path` holding `bytes`, whole or not at all, and never over an existing
// item of any kind (a link, also a dangling one, counts): false, with nothing changed, when the
// name is taken or anything fails.
bool writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mac
