/*
 * Writes files on POSIX so that readers see either the old content or the new. TemporaryFile makes
 * a uniquely named file beside the target, and the caller writes through handle(). A commit then
 * flushes and closes that file, moves it into place by rename or by hard link, and flushes the
 * folder so the new name survives a power loss. Any failure before the move goes through discard,
 * which closes and unlinks the temporary file; the destructor does the same, so only a committed
 * file outlives the object.
 */
#include "platform/replace_file.h"

#include "platform/durable_fs.h"
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upd::files {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// A bare name such as "reg" has an empty parent; "." then stands for the current folder, so
// syncFolder still has a folder to flush.
std::string folderOf(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

} // namespace

TemporaryFile::~TemporaryFile() { discard(); }

std::error_code TemporaryFile::create(const std::string& target, unsigned permissions) {
    discard();
    // Shared by every TemporaryFile in the process, so with the pid in the name two objects pick
    // different candidates; a name already taken only moves on to the next number, for at most 100
    // tries.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryName(target, processId(), counter++);
        ec = handle_.createNew(candidate, permissions);
        if (!ec) {
            target_ = target;
            path_ = std::move(candidate);
            return {};
        }
        if (ec != std::errc::file_exists) return ec;
    }
    return ec;
}

void TemporaryFile::discard() noexcept {
    // The file is ours and its content worthless now: neither a close nor a removal that
    // fails leaves anything a reader could take for the target.
    handle_.close();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

std::error_code TemporaryFile::flushAndClose() {
    if (auto ec = handle_.sync()) return ec;
    return handle_.close();
}

std::error_code TemporaryFile::commitReplacing() {
    std::error_code ec = flushAndClose();
    // The rename runs only after the flush and close succeeded, so the target never gets unflushed
    // bytes.
    if (!ec && std::rename(path_.c_str(), target_.c_str()) != 0) ec = lastError();
    if (ec) {
        discard();
        return ec;
    }
    // The target now holds the file: clearing the path keeps a later discard, the destructor's
    // included, from unlinking it, even when the folder flush fails.
    path_.clear();
    return syncFolder(folderOf(target_));
}

std::error_code TemporaryFile::commitWithoutReplacing() {
    std::error_code ec = flushAndClose();
    if (!ec) {
        // link() refuses an existing name, so a file that appeared meanwhile stays untouched.
        if (::link(path_.c_str(), target_.c_str()) == 0) {
            // After link() the file has two names; discard removes only the temporary one.
            discard();
            return syncFolder(folderOf(target_));
        }
        ec = lastError();
        if (ec == std::errc::operation_not_permitted || ec == std::errc::not_supported ||
            ec == std::errc::function_not_supported) {
            // A file system without hard links: the rename that refuses a name in use.
            ec = renameWithoutReplacing(path_, target_);
            if (!ec) {
                path_.clear();
                return syncFolder(folderOf(target_));
            }
        }
    }
    discard();
    return ec;
}

std::error_code replaceFileContent(const std::string& path, std::string_view bytes, unsigned permissions) {
    TemporaryFile file;
    if (auto ec = file.create(path, permissions)) return ec;
    if (auto ec = file.handle().writeAll(bytes)) return ec;
    return file.commitReplacing();
}

std::error_code moveReplacing(const std::string& from, const std::string& to) {
    if (auto ec = syncFile(from)) return ec;
    if (std::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return syncFolder(folderOf(to));
}

std::error_code renameReplacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code renameWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE checks and moves in one step; EINVAL or ENOSYS means the file system or
    // kernel lacks the flag.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // File systems without the no-replace flag: test first, then rename.
    struct stat st {};
    // lstat, so a link at `to` counts as taken even when it leads nowhere.
    if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
    if (errno != ENOENT) return lastError();
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
}

} // namespace upd::files
