#include "platform/lock_file.h"

#include "platform/win32_path.h"

#include <windows.h>

namespace upd::files {

std::error_code LockFile::tryTake(const std::string& path, bool& taken) noexcept {
    taken = false;
    release();
    const std::wstring wide = win32::widePath(path);
    // A link is refused before it is opened: the file is deleted at its close.
    const DWORD before = GetFileAttributesW(wide.c_str());
    if (before != INVALID_FILE_ATTRIBUTES && (before & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    // Shared with nobody: while it is open, no one else can open the file at all, and the
    // system closes it when the process ends, however it ends. Deleted at that close, so
    // nothing is left behind, not even after a crash.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return {};
        // The last holder's file is on its way out: it can no longer be opened while someone
        // who only looks at it (an indexer, a virus scanner) keeps it from going.
        if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
        return win32::errorOf(error);
    }
    file_ = FileHandle(handle);
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
        const std::error_code ec = win32::lastError();
        file_ = FileHandle();
        return ec;
    }
    if (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        file_ = FileHandle();  // a link put there meanwhile: only the link goes at the close
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    path_ = path;
    taken = true;
    return {};
}

void LockFile::release() noexcept {
    // The close deletes the file (see tryTake).
    file_ = FileHandle();
    path_.clear();
}

} // namespace upd::files
