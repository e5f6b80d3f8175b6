#include "platform/files.h"

#include <algorithm>

namespace upd::files {

std::string withTrailingSeparator(std::string folder) {
    // '/' ends a folder on Windows too (the system takes both).
    if (!folder.empty() && folder.back() != kSeparator && folder.back() != '/') folder.push_back(kSeparator);
    return folder;
}

std::string shownPath(std::string path) {
    if constexpr (kSeparator != '/') std::replace(path.begin(), path.end(), '/', kSeparator);
    return path;
}

} // namespace upd::files
