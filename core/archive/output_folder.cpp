#include "archive/output_folder.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "archive/portable_name.h"
#include "platform/files.h"
#include "platform/fs_path.h"

namespace upd {

std::optional<EntryPath> splitEntryPath(std::string_view name) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::nullopt;
    // A zero byte would end the name early for the system and hide a ".." behind it.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    EntryPath path;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        parts.emplace_back(name.substr(start, i - start));
        start = i + 1;
    }
    if (!parts.empty()) {
        const std::string& first = parts.front();
        const bool drive = first.size() >= 2 && first[1] == ':' &&
                           ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
        if (drive) return std::nullopt;
    }
    path.leaf = parts.back();
    parts.pop_back();
    for (auto& part : parts) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        path.folders.push_back(std::move(part));
    }
    if (path.leaf == "..") return std::nullopt;
    if (path.leaf == ".") path.leaf.clear();
    return path;
}

EntryPath storedEntryPath(EntryPath path) {
    for (std::string& folder : path.folders) folder = std::string(storedNamePart(folder));
    path.leaf = std::string(storedNamePart(path.leaf));
    return path;
}

std::optional<std::string> landingPath(std::string_view name) {
    const std::optional<EntryPath> split = splitEntryPath(name);
    if (!split) return std::nullopt;
    const EntryPath path = storedEntryPath(*split);
    std::string joined;
    for (const std::string& folder : path.folders) {
        if (!joined.empty()) joined.push_back(files::kSeparator);
        joined += folder;
    }
    if (!path.leaf.empty()) {
        if (!joined.empty()) joined.push_back(files::kSeparator);
        joined += path.leaf;
    }
    return joined;
}

unsigned defaultFileMode() { return 0666 & ~files::creationMask(); }

void OutputFolder::reset() {
    last_.close();
    base_.close();
    lastKey_.clear();
    basePath_.clear();
}

void OutputFolder::setBase(const std::string& base) {
    if (base_.isOpen() && base == basePath_) return;
    reset();
    basePath_ = base;
}

const files::FolderHandle* OutputFolder::open(const std::string& base, const std::vector<std::string>& folders,
                                              bool create, FolderFailure& failure, std::error_code& cause) {
    failure = FolderFailure::None;
    cause.clear();
    setBase(base);
    if (!base_.isOpen()) {
        // The base folder is the caller's choice: it is made and followed as given. A
        // failure to make it shows when it cannot be opened next.
        const std::string path = basePath_.empty() ? "." : basePath_;
        std::error_code ec;
        if (create) std::filesystem::create_directories(files::pathOf(path), ec);
        if (const auto opened = base_.open(path)) {
            failure = FolderFailure::CannotCreate;
            cause = opened;
            return nullptr;
        }
    }
    std::string key;
    for (const auto& f : folders) key.append(f).push_back('/');
    if (key.empty()) return &base_;
    if (last_.isOpen() && key == lastKey_) return &last_;
    last_.close();
    lastKey_.clear();

    files::FolderHandle dir;  // closed: the base itself
    for (const auto& name : folders) {
        files::FolderHandle next;
        if (const auto ec = (dir.isOpen() ? dir : base_).openFolder(name, create, next)) {
            failure = ec == std::errc::too_many_symbolic_link_levels ? FolderFailure::Escapes
                                                                      : FolderFailure::CannotCreate;
            cause = ec;
            return nullptr;
        }
        dir = std::move(next);
    }
    last_ = std::move(dir);
    lastKey_ = key;
    return &last_;
}

std::error_code PendingFile::createNew(const files::FolderHandle& folder, const std::string& leaf, unsigned mode) {
    folder_ = &folder;
    leaf_ = leaf;
    tempName_.clear();
    const std::error_code ec = folder.createFile(leaf_, mode, file_);
    made_ = !ec;
    return ec;
}

std::error_code PendingFile::createBeside(const files::FolderHandle& folder, const std::string& leaf,
                                         unsigned mode) {
    static std::atomic<unsigned> counter{0};
    static const unsigned pid = files::processId();
    folder_ = &folder;
    leaf_ = leaf;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".upd~%u.%u.tmp", pid, counter++);
        const std::error_code ec = folder.createFile(name, mode, file_);
        if (!ec) {
            tempName_ = name;
            made_ = true;
            return {};
        }
        if (ec != std::errc::file_exists) return ec;
    }
    return std::make_error_code(std::errc::file_exists);
}

bool PendingFile::adopt(const files::FileHandle& unnamed) {
    if (!file_.isOpen() || !made_) return false;
    files::FileHandle copy;
    if (unnamed.duplicate(copy)) return false;
    if (folder_->placeUnnamed(unnamed, file_, tempName_.empty() ? leaf_ : tempName_)) return false;
    file_ = std::move(copy);
    return true;
}

std::error_code PendingFile::commit(std::optional<unsigned> mode, std::optional<int64_t> mtime,
                                    files::FlushQueue* flush, const std::string& path) {
    if (mode) file_.setPermissions(*mode);  // a failure leaves the mode the file was made with
    // A failure leaves the time of writing: attributes and times are applied as far as the
    // file system allows, never a reason to lose the content.
    if (mtime) file_.setModifiedTime(*mtime);
    // Handed over instead of closed, with the mode already applied: the handle that wrote the
    // file may flush it even when it has just made it read-only, and every file, read-only or
    // not, reaches the disk the same way. The flush then reports what its close finds.
    const bool taken = flush && flush->take(file_, path);
    // Only close() can report that written data did not reach the file.
    std::error_code ec = taken ? std::error_code{} : file_.close();
    if (!ec && !tempName_.empty()) {
        // The file replaced may be one of this extraction's, still held by the flush.
        if (taken) flush->release();
        ec = folder_->rename(tempName_, leaf_);
    }
    if (ec) {
        if (taken) flush->release();  // the file goes at once, not when the flush lets it go
        discard();
        return ec;
    }
    made_ = false;
    return {};
}

void PendingFile::discard() {
    file_ = files::FileHandle();  // the content is dropped, so a late write error is of no interest
    // The name is ours (made exclusively); should it refuse to go, nothing else can be done
    // about it here, and it never stands in for the destination.
    if (made_) folder_->remove(tempName_.empty() ? leaf_ : tempName_);
    made_ = false;
}

PendingFile::~PendingFile() { discard(); }

} // namespace upd
