/*
 * Implements the path-level file operations for POSIX with std::filesystem and system calls. The
 * existence checks swallow errors and answer false. The removals and resolvePath return errno in
 * the generic category.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upd::files {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

} // namespace

namespace fs = std::filesystem;

// An empty path is false at once. Any error, such as a missing file or denied access, also gives
// false, and links are followed.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

bool directoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

std::string executableFolder() {
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program; where it cannot be read, the working
    // folder is used instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return withTrailingSeparator(fs::current_path(ec).string());
    return withTrailingSeparator(exe.parent_path().string());
}

std::error_code removeFileOrLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder is removed as a link and only a real
    // folder is refused.
    if (::lstat(path.c_str(), &st) != 0) return lastError();
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    return ::unlink(path.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code removeEmptyFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code removeTree(const std::string& path) {
    std::error_code ec;
    // A path that does not exist removes nothing and sets no error.
    fs::remove_all(fs::path(path), ec);
    return ec;
}

std::error_code resolvePath(const std::string& path, std::string& resolved) {
    // realpath with a null buffer allocates its result, and the unique_ptr frees it with free.
    const std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr), &std::free);
    if (!result) return lastError();
    resolved = result.get();
    return {};
}

std::string currentFolder() {
    // A folder name that does not fit in 4096 bytes gives an empty string, as does any other
    // getcwd failure.
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

unsigned processId() { return static_cast<unsigned>(::getpid()); }

bool processAlive(unsigned pid) {
    // kill() takes 0 and negative numbers for process groups: never asked for those.
    if (pid == 0 || pid > static_cast<unsigned>(std::numeric_limits<pid_t>::max())) return true;
    // Signal 0 sends nothing; it only checks that the process exists and may be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;  // EPERM: it runs, as another user's
}

} // namespace upd::files
