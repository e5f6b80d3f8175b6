#include "app/archive_check.h"

#include "app/update_archive.h"
#include "archive/zip_archiver.h"
#include "install/staged_install.h"

#include <stdexcept>

namespace upd {

void openUpdateArchive(TBaseArchiver& archiver, const std::string& path) {
    archiver.setFileName(path);
    archiver.setPassword(kUpdateArchivePassword);
    archiver.setReservedNames({install::kOwnNamesPrefix});
    archiver.OpenArchive();
    // Entries past a cut or damage are missing from a rebuilt list: the release would not be whole.
    if (archiver.DMHandle() && archiver.DMHandle()->Rebuilt)
        throw std::runtime_error("Архив обновления повреждён или неполон: его оглавление не читается");
}

ArchiveCheck checkUpdateArchive(const std::string& path) {
    TZipArchiver archiver;
    ArchiveCheck check;
    archiver.OnProcessFileFailure = [&check](TBaseArchiver&, const std::string& fileName, TProcessOperation, int,
                                             int, const std::string& message, TFailureAction& action) {
        check.failures.push_back({fileName, message});
        action = TFailureAction::fxaIgnore;  // every entry is checked, so that one run names every problem
    };
    openUpdateArchive(archiver, path);
    check.entries = archiver.FileCount();
    archiver.TestFiles("*.*", kAnyFileAttr, "");
    archiver.CloseArchive();
    return check;
}

} // namespace upd
