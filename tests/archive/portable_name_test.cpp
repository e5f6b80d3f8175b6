// Which name parts Windows cannot hold and what it makes of the others: the rules behind
// refusing or renaming such entries everywhere.
#include <gtest/gtest.h>

#include <string>

#include "archive/portable_name.h"

namespace upd {
namespace {

TEST(PortableName, WindowsNamesAreToldAsWindowsStoresThem) {
    struct Case {
        std::string part;
        bool portable;
        const char* stored;  // the name Windows gives the part; null: the part itself
    };
    const Case cases[] = {
        {"readme.txt", true, nullptr},
        {"Папка", true, nullptr},
        {".hidden", true, nullptr},
        {" leading space", true, nullptr},
        {"a.b.c", true, nullptr},
        {"CONSOLE", true, nullptr},
        {"nul1", true, nullptr},
        {"COM0", true, nullptr},
        {"LPT", true, nullptr},
        {"com10.txt", true, nullptr},
        {"CON", false, nullptr},
        {"con", false, nullptr},
        {"Nul.txt", false, nullptr},
        {"aux.tar.gz", false, nullptr},
        {"PRN ", false, "PRN"},      // a device once its space is dropped
        {"NUL .txt", false, nullptr},     // Windows drops the spaces before the extension
        {"CON.", false, "CON"},
        {"COM1", false, nullptr},
        {"lpt9.log", false, nullptr},
        {"COM\xC2\xB9", false, nullptr},  // COM¹
        {"CONIN$", false, nullptr},
        {"conout$.txt", false, nullptr},
        // Windows drops trailing dots and spaces of a name it makes: such a name is what is left.
        {"name.", true, "name"},
        {"name ", true, "name"},
        {"Иванов И.И.", true, "Иванов И.И"},
        {"name. . ", true, "name"},
        {"a..b..", true, "a..b"},
        {".hidden.", true, ".hidden"},
        {" x ", true, " x"},
        // Nothing left of it.
        {"...", false, ""},
        {". .", false, ""},
        {".. ", false, ""},
        {" ", false, ""},
        {"a:b", false, nullptr},
        {"a<b", false, nullptr},
        {"a>b", false, nullptr},
        {"a\"b", false, nullptr},
        {"a|b", false, nullptr},
        {"a?b", false, nullptr},
        {"a*b", false, nullptr},
        {"a\tb", false, nullptr},
        {"a\x1f", false, nullptr},
        {"a\x7f", false, nullptr},
        {"", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.part + "\"");
        EXPECT_EQ(unportableNamePart(c.part).empty(), c.portable) << unportableNamePart(c.part);
        EXPECT_EQ(storedNamePart(c.part), c.stored ? c.stored : c.part);
    }
}

} // namespace
} // namespace upd
