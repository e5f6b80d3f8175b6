// The names TemporaryFile gives its files, and the clean-up of those a killed process left:
// one pattern for both platforms, so that the clean-up takes exactly what the writer makes.
#include "platform/replace_file.h"

#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/fs_path.h"

#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;

namespace upd::files {

namespace {

constexpr std::string_view kInfix = ".new-";

// A number as std::to_string writes an unsigned one: digits, no leading zero, in range.
bool readNumber(std::string_view digits, unsigned& n) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0') ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size();
}

// The process id in `name` when it is one of temporaryName's names for `targetName`.
bool ownerOf(std::string_view name, std::string_view targetName, unsigned& pid) {
    if (name.size() <= targetName.size() + kInfix.size() || name.substr(0, targetName.size()) != targetName ||
        name.substr(targetName.size(), kInfix.size()) != kInfix)
        return false;
    const std::string_view rest = name.substr(targetName.size() + kInfix.size());
    const size_t dash = rest.find('-');
    unsigned counter = 0;
    return dash != std::string_view::npos && readNumber(rest.substr(0, dash), pid) &&
           readNumber(rest.substr(dash + 1), counter) && pid != 0;
}

} // namespace

std::string temporaryName(const std::string& target, unsigned pid, unsigned counter) {
    return target + std::string(kInfix) + std::to_string(pid) + "-" + std::to_string(counter);
}

size_t removeAbandonedTemporaryFiles(const std::string& target) noexcept {
    size_t removed = 0;
    try {
        const fs::path path = pathOf(target);
        const std::string targetName = textOf(path.filename());
        const std::string folderPath = path.has_parent_path() ? textOf(path.parent_path()) : std::string(".");
        FolderHandle folder;
        if (targetName.empty() || folder.open(folderPath)) return 0;
        const unsigned self = processId();
        std::error_code ec;
        for (fs::directory_iterator it(pathOf(folderPath), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = textOf(it->path().filename());
            unsigned pid = 0;
            if (!ownerOf(name, targetName, pid) || pid == self || processAlive(pid)) continue;
            // Only a file: a link or a folder under such a name is not one TemporaryFile made.
            FolderHandle::Entry entry;
            if (folder.entry(name, entry) || entry.kind != FolderHandle::Entry::Kind::File) continue;
            if (!folder.remove(name)) ++removed;
        }
    } catch (...) {
        // Clean-up only: what is left stays for the next time.
    }
    return removed;
}

} // namespace upd::files
