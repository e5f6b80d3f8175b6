#include "platform/file_handle.h"

namespace upd::files {

namespace {

class FileKindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "not a regular file"; }
};

} // namespace

std::error_code notARegularFile() noexcept {
    static const FileKindCategory category;
    return {1, category};
}

std::error_code readRest(FileHandle& file, std::string& bytes, uint64_t limit) {
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        size_t got = 0;
        if (auto ec = file.readSome(buffer, sizeof buffer, got)) return ec;
        if (got == 0) return {};
        // A device that never ends (or a file grown past all reason) stops here, before the
        // memory runs out.
        if (got > limit - bytes.size()) {
            bytes.clear();
            return std::make_error_code(std::errc::file_too_large);
        }
        bytes.append(buffer, got);
    }
}

std::error_code readWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FileHandle file;
    if (auto ec = file.openFileForReading(path)) return ec;
    return readRest(file, bytes);
}

} // namespace upd::files
