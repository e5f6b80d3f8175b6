/*
 * Implements FileHandle on POSIX descriptors. Each open builds a new handle and move-assigns it,
 * which closes any descriptor held before. Every failure is taken from errno into the generic
 * category, so callers can compare it with std::errc values. Reads and writes retry on EINTR and
 * carry on after short transfers. readAt and writeAllAt use pread and pwrite, which leave the
 * descriptor's own offset where it was. Locks are flock locks on the whole file.
 */
#include "platform/file_handle.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upd::files {

namespace {

// errno is read here at once, before any later call can overwrite it.
std::error_code lastError() noexcept { return {errno, std::generic_category()}; }

} // namespace

FileHandle::~FileHandle() {
    // A file that was written has been closed with close() and its result checked; what is
    // left here was only read, or is given up after an earlier error.
    if (isOpen()) ::close(native_);
}

// The source is left holding kInvalid, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // The self-check keeps a handle that is moved onto itself from closing its own descriptor.
    if (this != &other) {
        if (isOpen()) ::close(native_);  // as in the destructor
        native_ = other.release();
    }
    return *this;
}

// After release this handle owns nothing, and the caller must close the returned descriptor.
FileHandle::Native FileHandle::release() noexcept {
    const Native n = native_;
    native_ = kInvalid;
    return n;
}

std::error_code FileHandle::close() noexcept {
    // A handle that is already closed reports success, so close() may be called twice.
    if (!isOpen()) return {};
    // The descriptor is gone after close() whatever it returns, EINTR included: no retry.
    return ::close(release()) == 0 ? std::error_code{} : lastError();
}

// Assignment closes any file held before; on failure the handle is left closed.
std::error_code FileHandle::openForReading(const std::string& path) noexcept {
    *this = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return isOpen() ? std::error_code{} : lastError();
}

std::error_code FileHandle::openFileForReading(const std::string& path) noexcept {
    *this = FileHandle();
    // Without O_NONBLOCK the open of a pipe waits for a writer, for ever if none comes; for a
    // regular file the flag means nothing and is taken off again all the same.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A missing path or a refused open fails here, before any check of the file's type.
    if (!file.isOpen()) return lastError();
    struct stat st {};
    if (::fstat(file.native_, &st) != 0) return lastError();
    // A folder gets is_a_directory rather than notARegularFile, so callers can tell the two apart.
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(st.st_mode)) return notARegularFile();
    const int flags = ::fcntl(file.native_, F_GETFL);
    // Blocking mode is restored so that later reads wait for data as usual. The descriptor is
    // adopted only after every check has passed, so the handle stays closed on each failure.
    if (flags < 0 || ::fcntl(file.native_, F_SETFL, flags & ~O_NONBLOCK) != 0) return lastError();
    *this = std::move(file);
    return {};
}

std::error_code FileHandle::openForUpdate(const std::string& path) noexcept {
    *this = FileHandle(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    return isOpen() ? std::error_code{} : lastError();
}

// With O_CREAT and O_EXCL any existing name fails with EEXIST, and a link there fails too. The
// mode is narrowed by the creation mask.
std::error_code FileHandle::createNew(const std::string& path, unsigned permissions) noexcept {
    *this = FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              static_cast<mode_t>(permissions)));
    return isOpen() ? std::error_code{} : lastError();
}

// O_CREAT without O_EXCL opens an existing lock file or makes a new one. O_NOFOLLOW refuses a link
// only at the last component, not in the folders above it.
std::error_code FileHandle::openForLocking(const std::string& path, unsigned permissions) noexcept {
    *this = FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(permissions)));
    return isOpen() ? std::error_code{} : lastError();
}

std::error_code FileHandle::lockExclusive() noexcept {
    // A signal can interrupt the wait: EINTR starts it again, and any other error ends it.
    while (::flock(native_, LOCK_EX) != 0)
        if (errno != EINTR) return lastError();
    return {};
}

std::error_code FileHandle::tryLockExclusive(bool& locked) noexcept {
    // locked is cleared first, so it stays false on every error path.
    locked = false;
    while (::flock(native_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means someone else holds the lock. That is not an error, and locked stays
        // false.
        if (errno == EWOULDBLOCK) return {};
        if (errno != EINTR) return lastError();
    }
    locked = true;
    return {};
}

std::error_code FileHandle::takeOwnerOf(const FileHandle& other) noexcept {
    struct stat mine {}, theirs {};
    if (::fstat(native_, &mine) != 0 || ::fstat(other.native_, &theirs) != 0) return lastError();
    // fchown is called only when the uid or gid differ, so an unchanged owner needs no privilege.
    if (mine.st_uid == theirs.st_uid && mine.st_gid == theirs.st_gid) return {};
    return ::fchown(native_, theirs.st_uid, theirs.st_gid) == 0 ? std::error_code{} : lastError();
}

// Makes one read, retried only on EINTR. A short count is not an error; got is 0 at the end of the
// file, or when size is 0.
std::error_code FileHandle::readSome(void* buffer, size_t size, size_t& got) noexcept {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(native_, buffer, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return {};
        }
        if (errno != EINTR) return lastError();
    }
}

// write may move fewer bytes than asked, and the loop resumes after them. Empty input writes
// nothing and succeeds.
std::error_code FileHandle::writeAll(std::string_view bytes) noexcept {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(native_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return std::make_error_code(std::errc::io_error);  // no progress: would loop forever
        done += static_cast<size_t>(n);
    }
    return {};
}

// Loops until size bytes are read or the file ends, each pread starting at offset + got. For
// example, asking for 100 bytes at offset 50 in a 120-byte file gives got 70.
std::error_code FileHandle::readAt(uint64_t offset, void* buffer, size_t size, size_t& got) noexcept {
    got = 0;
    auto* out = static_cast<char*>(buffer);
    while (got < size) {
        const ssize_t n = ::pread(native_, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) break;  // the end of the file
        got += static_cast<size_t>(n);
    }
    return {};
}

// done keeps counting bytes written even when the loop stops on an error. For example, 10 of 16
// bytes written before a full disk give written 10.
std::error_code FileHandle::writeAllAt(uint64_t offset, std::string_view bytes, size_t* written) noexcept {
    size_t done = 0;
    std::error_code ec;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(native_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ec = lastError();
            break;
        }
        if (n == 0) {  // no progress: would loop forever
            ec = std::make_error_code(std::errc::io_error);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written) *written = done;
    return ec;
}

// A failure here may be the first report that written data did not reach the disk.
std::error_code FileHandle::sync() noexcept { return ::fsync(native_) == 0 ? std::error_code{} : lastError(); }

std::error_code FileHandle::setPermissions(unsigned permissions) noexcept {
    // fchmod is not narrowed by the creation mask, unlike the mode given to createNew.
    return ::fchmod(native_, static_cast<mode_t>(permissions)) == 0 ? std::error_code{} : lastError();
}

std::error_code FileHandle::permissions(unsigned& bits) const noexcept {
    struct stat st {};
    if (::fstat(native_, &st) != 0) return lastError();
    // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file-type bits.
    bits = static_cast<unsigned>(st.st_mode & 07777);
    return {};
}

std::error_code FileHandle::isRegularFile(bool& regular) const noexcept {
    struct stat st {};
    if (::fstat(native_, &st) != 0) return lastError();
    regular = S_ISREG(st.st_mode);
    return {};
}

std::error_code FileHandle::status(Status& status) const noexcept {
    struct stat st {};
    if (::fstat(native_, &st) != 0) return lastError();
    status.regular = S_ISREG(st.st_mode);
    status.folder = S_ISDIR(st.st_mode);
    status.size = static_cast<uint64_t>(st.st_size);
    // Only whole seconds are kept; the nanosecond part of the time is dropped.
    status.modified = static_cast<int64_t>(st.st_mtime);
    return {};
}

std::error_code FileHandle::setModifiedTime(int64_t seconds) noexcept {
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time to whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::futimens(native_, times) == 0 ? std::error_code{} : lastError();
}

std::error_code FileHandle::duplicate(FileHandle& copy) const noexcept {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 0 and sets close-on-exec on the copy.
    // The copy shares the file offset with this handle.
    copy = FileHandle(::fcntl(native_, F_DUPFD_CLOEXEC, 0));
    return copy.isOpen() ? std::error_code{} : lastError();
}

// The result is ignored, since the advice is only a hint.
void FileHandle::adviseSequential() noexcept { ::posix_fadvise(native_, 0, 0, POSIX_FADV_SEQUENTIAL); }

unsigned creationMask() noexcept {
    // umask() can only be read by setting it: done once, before any thread creates files.
    static const unsigned mask = [] {
        // 022 is in place only for a moment; the next line puts the old mask back.
        const mode_t m = ::umask(022);
        ::umask(m);
        return static_cast<unsigned>(m);
    }();
    return mask;
}

} // namespace upd::files
