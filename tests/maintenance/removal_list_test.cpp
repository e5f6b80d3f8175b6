#include "maintenance_fixture.h"
#include "maintenance/removal_list.h"
#include "support/system_message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <stdexcept>

namespace upd::testing {
namespace {

using maintenance::removalListLines;

struct ListCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

class RemovalListLines : public ::testing::TestWithParam<ListCase> {};

TEST_P(RemovalListLines, DecodesAndSplitsAsWritten) { EXPECT_EQ(removalListLines(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Table, RemovalListLines,
    ::testing::Values(
        ListCase{"crlf", "doc\\a.pdf\r\ndoc\\b.pdf\r\n", {"doc\\a.pdf", "doc\\b.pdf"}},
        ListCase{"lf and cr", "a\nb\rc", {"a", "b", "c"}},
        ListCase{"empty lines kept", "a\r\n\r\nb\n\n", {"a", "", "b", ""}},
        ListCase{"blanks kept", " a \t\r\n", {" a \t"}},
        ListCase{"empty file", "", {}},
        ListCase{"one break", "\r\n", {""}},
        ListCase{"nul ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        ListCase{"utf8 bom", "\xEF\xBB\xBF\xD0\xB4\xD0\xBE\xD0\xBA\\x\r\n", {"док\\x"}},
        ListCase{"utf16le bom", std::string("\xFF\xFE\x34\x04\x0D\x00\x0A\x00\x62\x00", 10), {"д", "b"}},
        ListCase{"utf16be bom", std::string("\xFE\xFF\x04\x34\x00\x0A\x00\x62", 8), {"д", "b"}},
        ListCase{"ansi 1251", "\xE4\xEE\xEA\\\xCE\xEF\xEB\xE0\xF2\xE0.txt", {"док\\Оплата.txt"}},
        ListCase{"undefined 1251 byte", "a\x98", {"a\xC2\x98"}},
        ListCase{"utf8 without bom is taken as 1251", "\xD0\xB4", {"Рґ"}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The message names the file as the platform's file manager shows it and the cause in the
// system's own words (on Windows its message, never the C runtime's English).
TEST_F(MaintenanceTest, ReadRemovalListOfAMissingFileThrows) {
    struct Case {
        const char* name;
        std::string path;
#ifdef _WIN32
        DWORD cause;
#else
        int cause;
#endif
    };
    const Case cases[] = {
#ifdef _WIN32
        {"missing", str(root) + "/missing.txt", ERROR_FILE_NOT_FOUND},
        {"a folder", str(root), ERROR_ACCESS_DENIED},  // what Windows says of a folder opened as a file
#else
        {"missing", str(root) + "/missing.txt", ENOENT},
        {"a folder", str(root), EISDIR},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        try {
            maintenance::readRemovalList(c.path);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
#ifdef _WIN32
        std::string shown = c.path;
        std::replace(shown.begin(), shown.end(), '/', '\\');
        EXPECT_EQ(message, "Cannot open file \"" + shown + "\". " + systemMessage(c.cause));
#else
        EXPECT_EQ(message, "Cannot open file \"" + c.path + "\". " + std::strerror(c.cause));
#endif
    }
}

} // namespace
} // namespace upd::testing
