#include "platform/lock_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace upd::files {

namespace {

std::error_code lastError() noexcept { return {errno, std::generic_category()}; }

// A holder removes the file before it lets go (see release): whoever waited on the removed
// file then holds a lock nobody else can find and must try again on the name's new file.
// Only a run of such turns, each another holder's whole hold, brings the tries to an end.
constexpr int kTriesAtMost = 16;

} // namespace

std::error_code LockFile::tryTake(const std::string& path, bool& taken) noexcept {
    taken = false;
    release();
    for (int attempt = 0; attempt < kTriesAtMost; ++attempt) {
        // Made with the mode any file the process writes gets, so that another user who may
        // update the package can open it too.
        FileHandle file;
        if (auto ec = file.openForLocking(path, 0666)) return ec;
        struct stat held {};
        if (::fstat(file.native(), &held) != 0) return lastError();
        if (!S_ISREG(held.st_mode)) return std::make_error_code(std::errc::invalid_argument);
        bool locked = false;
        if (auto ec = file.tryLockExclusive(locked)) return ec;
        if (!locked) return {};
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno == ENOENT) continue;
            return lastError();
        }
        if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) continue;
        file_ = std::move(file);
        path_ = path;
        taken = true;
        return {};
    }
    return {};
}

void LockFile::release() noexcept {
    if (!file_.isOpen()) return;
    // Removed while still held: a waiting holder then finds, once it has the lock, that the
    // name no longer leads to its file (see tryTake). Removed after the close, a new holder
    // could take the file in between and lose it to this removal, and a third one could
    // then make a new file and hold it beside the second.
    ::unlink(path_.c_str());
    file_ = FileHandle();
    path_.clear();
}

} // namespace upd::files
