#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/fs_path.h"
#include "support/system_message.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace upd::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The failures a message most often reports, from the platform's own calls and as the
// portable codes the callers make themselves.
struct Failures {
    TempDir dir;
    std::error_code notEmpty, missingFile, missingFolderOnTheWay;

    Failures() {
        testing::writeFile(dir / "folder" / "kept.txt", "kept");
        notEmpty = removeEmptyFolder(textOf(dir / "folder"));
        missingFile = removeFileOrLink(textOf(dir / "missing.txt"));
        missingFolderOnTheWay = removeFileOrLink(textOf(dir / "missing" / "file.txt"));
    }
};

#ifdef _WIN32
// Windows programs show the system's own text, in the user's language: never the C
// runtime's English one. A code from the system keeps its own text (a folder missing on
// the way is not "file not found").
TEST(ErrorText, IsTheSystemsOwnMessageOnWindows) {
    Failures f;
    struct Case {
        const char* name;
        std::error_code error;
        DWORD system;
    };
    const Case cases[] = {
        {"a folder not empty", f.notEmpty, ERROR_DIR_NOT_EMPTY},
        {"a file not there", f.missingFile, ERROR_FILE_NOT_FOUND},
        {"a folder not there on the way", f.missingFolderOnTheWay, ERROR_PATH_NOT_FOUND},
        {"the portable code of a folder not empty", std::make_error_code(std::errc::directory_not_empty),
         ERROR_DIR_NOT_EMPTY},
        {"the portable code of a file held", std::make_error_code(std::errc::device_or_resource_busy),
         ERROR_SHARING_VIOLATION},
        {"the portable code of a folder opened as a file", std::make_error_code(std::errc::is_a_directory),
         ERROR_ACCESS_DENIED},
        {"the library's own system code", std::error_code(ERROR_DISK_FULL, std::system_category()), ERROR_DISK_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = testing::systemMessage(c.system);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(errorText(c.error), expected);
    }
    // The codes still compare equal to the conditions the callers test for.
    EXPECT_EQ(f.notEmpty, std::errc::directory_not_empty);
    EXPECT_EQ(f.missingFile, std::errc::no_such_file_or_directory);
    EXPECT_EQ(f.missingFolderOnTheWay, std::errc::no_such_file_or_directory);
    EXPECT_EQ(f.notEmpty.message(), errorText(f.notEmpty));

    EXPECT_EQ(shownPath("C:/Пакет/.update_3_2.staging"), "C:\\Пакет\\.update_3_2.staging");
    EXPECT_EQ(shownPath("\\\\server\\share/a"), "\\\\server\\share\\a");
}
#else
// POSIX messages stay as they always were: the C library's text, the path as given.
TEST(ErrorText, IsTheCLibrarysTextOnPosix) {
    Failures f;
    EXPECT_EQ(errorText(f.notEmpty), std::strerror(ENOTEMPTY));
    EXPECT_EQ(errorText(f.missingFile), std::strerror(ENOENT));
    EXPECT_EQ(errorText(f.missingFolderOnTheWay), std::strerror(ENOENT));
    EXPECT_EQ(errorText(std::make_error_code(std::errc::device_or_resource_busy)), std::strerror(EBUSY));
    EXPECT_EQ(shownPath("/tmp/a\\b/.update_3_2.staging"), "/tmp/a\\b/.update_3_2.staging");
}
#endif

} // namespace
} // namespace upd::files
