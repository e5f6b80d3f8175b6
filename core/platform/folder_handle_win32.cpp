#include "platform/folder_handle.h"

#include "platform/files.h"
#include "platform/replace_file.h"
#include "platform/win32_path.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace upd::files {

namespace {

using win32::lastError;

constexpr int64_t kEpochOffset = 116444736000000000LL;  // 1601 to 1970 in 100 ns

int64_t unixSeconds(const FILETIME& ft) {
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - kEpochOffset) / 10000000;
}

// A name that stays inside the folder as it is: no separator, nothing that climbs out, no
// ':' (a stream of another file), no character Win32 refuses, and no trailing dot or blank
// (Win32 drops them, so "..." would be the folder itself).
bool plainName(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (unsigned char c : name)
        if (c < 0x20) return false;
    return name.find_first_of("/\\:*?\"<>|") == std::string::npos;
}

// The attributes of what stands at `path`, the link itself for a link; INVALID_FILE_ATTRIBUTES when nothing.
DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// Entries are reached by full path from an open folder: a relative one is taken as it is now.
std::error_code resolvedFolder(const std::string& path, std::string& folder) noexcept {
    std::string full;
    if (auto ec = resolvePath(path, full)) return ec;
    folder = withTrailingSeparator(full);
    return {};
}

} // namespace

FolderHandle::~FolderHandle() { close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

bool FolderHandle::isOpen() const noexcept { return !path_.empty(); }

void FolderHandle::close() noexcept { path_.clear(); }

std::error_code FolderHandle::open(const std::string& path) noexcept {
    close();
    const DWORD a = attributesOf(win32::widePath(path));
    if (a == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
    return resolvedFolder(path, path_);
}

std::error_code FolderHandle::openWithoutFollowing(const std::string& path) noexcept {
    close();
    // The attributes of "folder\" could be the target's: the separator goes, but not the
    // one of a drive's root ("c:\"), which cannot be a link anyway.
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    const DWORD a = attributesOf(win32::widePath(folder));
    if (a == INVALID_FILE_ATTRIBUTES) return lastError();
    // A junction or symbolic link could lead anywhere.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
    return resolvedFolder(folder, path_);
}

std::error_code FolderHandle::duplicate(FolderHandle& copy) const noexcept {
    copy.path_ = path_;
    return {};
}

std::error_code FolderHandle::openFolder(const std::string& name, bool create, FolderHandle& folder) const noexcept {
    folder.close();
    if (!plainName(name)) return std::make_error_code(std::errc::invalid_argument);
    const std::string path = path_ + name;
    const std::wstring wpath = win32::widePath(path);
    DWORD a = attributesOf(wpath);
    if (a == INVALID_FILE_ATTRIBUTES && create) {
        if (!CreateDirectoryW(wpath.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return lastError();
        a = attributesOf(wpath);
    }
    if (a == INVALID_FILE_ATTRIBUTES) return lastError();
    // A junction or symbolic link could lead anywhere: never followed on the way down.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
    folder.path_ = path + kSeparator;
    return {};
}

std::error_code FolderHandle::createFile(const std::string& name, unsigned permissions, FileHandle& file) const noexcept {
    if (!plainName(name)) return std::make_error_code(std::errc::invalid_argument);
    return file.createNew(path_ + name, permissions);
}

std::error_code FolderHandle::entry(const std::string& name, Entry& entry) const noexcept {
    if (!plainName(name)) return std::make_error_code(std::errc::invalid_argument);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win32::widePath(path_ + name).c_str(), GetFileExInfoStandard, &data)) return lastError();
    const DWORD a = data.dwFileAttributes;
    entry.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? Entry::Kind::Link
                 : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Entry::Kind::Folder
                 : (a & FILE_ATTRIBUTE_DEVICE)      ? Entry::Kind::Other
                                                    : Entry::Kind::File;
    entry.permissions = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    entry.modified = unixSeconds(data.ftLastWriteTime);
    return {};
}

std::error_code FolderHandle::rename(const std::string& from, const std::string& to) const noexcept {
    if (!plainName(from) || !plainName(to)) return std::make_error_code(std::errc::invalid_argument);
    const std::wstring target = win32::widePath(path_ + to);
    const bool wasReadOnly = win32::clearReadOnly(target);
    if (MoveFileExW(win32::widePath(path_ + from).c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const std::error_code ec = lastError();
    if (wasReadOnly) win32::restoreReadOnly(target);
    return ec;
}

std::error_code FolderHandle::remove(const std::string& name) const noexcept {
    if (!plainName(name)) return std::make_error_code(std::errc::invalid_argument);
    return removeFileOrLink(path_ + name);
}

std::error_code FolderHandle::moveTo(const std::string& from, const FolderHandle& target, const std::string& to,
                                    bool replace) const noexcept {
    if (!plainName(from) || !plainName(to)) return std::make_error_code(std::errc::invalid_argument);
    return replace ? renameReplacing(path_ + from, target.path_ + to)
                   : renameWithoutReplacing(path_ + from, target.path_ + to);
}

// A file without a name of its own yet: made under a hidden temporary name in this folder,
// open for reading, writing and renaming through its handle, and marked to go when its
// last handle closes (a crash included), which placeUnnamed() lifts as it names the file.
std::error_code FolderHandle::createUnnamed(FileHandle& file) const noexcept {
    static std::atomic<unsigned> counter{0};
    static const unsigned pid = processId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".upd~%u.u%u.tmp", pid, counter++);
        const std::wstring path = win32::widePath(path_ + name);
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return win32::errorOf(error);
        }
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) {
            const std::error_code ec = lastError();
            CloseHandle(h);
            DeleteFileW(path.c_str());
            return ec;
        }
        file = FileHandle(h);
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

// Windows replaces no file that is open, and `like` (the destination as first made) is: it
// is moved aside (its handles let it), the unnamed file takes its name, and it is removed
// (it goes when its last handle closes).
std::error_code FolderHandle::placeUnnamed(const FileHandle& file, const FileHandle& like,
                                           const std::string& name) const noexcept {
    static std::atomic<unsigned> counter{0};
    static const unsigned pid = processId();
    if (!plainName(name)) return std::make_error_code(std::errc::invalid_argument);
    const HANDLE h = static_cast<HANDLE>(file.native());
    FILE_BASIC_INFO likeInfo{};
    if (!GetFileInformationByHandleEx(static_cast<HANDLE>(like.native()), FileBasicInfo, &likeInfo, sizeof likeInfo))
        return lastError();
    const std::wstring target = win32::widePath(path_ + name);
    // The name, as the rename wants it: a structure that ends in the path.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    rename->FileName[target.size()] = L'\0';

    // Each step that fails undoes the ones before it: the destination stays, and the
    // unnamed file still goes when closed.
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &keep, sizeof keep)) return lastError();
    auto undo = [&] {
        FILE_BASIC_INFO hidden{};
        hidden.FileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
        SetFileInformationByHandle(h, FileBasicInfo, &hidden, sizeof hidden);
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    };
    FILE_BASIC_INFO attributes{};  // times left as they are
    attributes.FileAttributes =
        (likeInfo.FileAttributes & FILE_ATTRIBUTE_READONLY) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &attributes, sizeof attributes)) {
        const std::error_code ec = lastError();
        undo();
        return ec;
    }
    std::wstring aside;
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        char asideName[64];
        std::snprintf(asideName, sizeof asideName, ".upd~%u.r%u.tmp", pid, counter++);
        const std::wstring candidate = win32::widePath(path_ + asideName);
        if (MoveFileExW(target.c_str(), candidate.c_str(), 0)) {
            aside = candidate;
        } else if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            if (error == ERROR_FILE_NOT_FOUND) break;  // nothing there to replace
            undo();
            return win32::errorOf(error);
        }
    }
    if (!SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        const std::error_code ec = lastError();
        if (!aside.empty()) MoveFileExW(aside.c_str(), target.c_str(), 0);
        undo();
        return ec;
    }
    if (!aside.empty()) {
        win32::clearReadOnly(aside);
        DeleteFileW(aside.c_str());
    }
    return {};
}

} // namespace upd::files
