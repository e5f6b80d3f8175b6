// A lock one holder at a time takes, as a file: held while the file is held open exclusively,
// given back by removing it, and given back by the system when the holder's process ends
// however it ends, so that a crash never leaves it taken. A file that is merely there means
// nothing: one a killed holder left is simply taken over. The header names no POSIX or
// Windows type.
#pragma once

#include "platform/file_handle.h"

#include <string>
#include <system_error>

namespace upd::files {

class LockFile {
public:
    LockFile() = default;
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock at `path` (made where missing) unless another holder has it, another
    // process or another LockFile of this one; `taken` tells which. An error when the file
    // cannot be made or opened: no such folder, no right to write there, a link or a folder
    // at `path` (never followed).
    std::error_code tryTake(const std::string& path, bool& taken) noexcept;
    bool held() const noexcept { return file_.isOpen(); }
    // Removes the file and gives the lock back; nothing when not held.
    void release() noexcept;

private:
    FileHandle file_;
    std::string path_;
};

} // namespace upd::files
