// The update archive as the update reads it: opened with its password and the names the
// update keeps for its own files, and, for a release check, every entry decoded and checked
// without anything written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace upd {

class TBaseArchiver;

// Opens `path` in `archiver` as the update does: the update password, the update's own
// names refused as entries. Raises the component's error when it cannot be opened, and a
// std::runtime_error when its directory had to be rebuilt from the local headers (entries
// past a cut or damage would be missing from the release).
void openUpdateArchive(TBaseArchiver& archiver, const std::string& path);

struct ArchiveCheck {
    struct Failure {
        std::string entry;  // as the archive names it, with the platform's separators
        std::string cause;  // the component's message
    };
    size_t entries = 0;             // entries of the archive
    std::vector<Failure> failures;  // in archive order
};

// Every entry of the update archive at `path` through the component's test: the name, the
// password, the data, its size and CRC-32, as the update would extract it; nothing written,
// no question asked (a password the archive does not take is a failure of each entry it
// locks). Raises as openUpdateArchive does.
ArchiveCheck checkUpdateArchive(const std::string& path);

} // namespace upd
