// The registry file of --registry on both platforms: a value written into a file that exists
// replaces the file in one step. Windows replaces no file that is still open, so the backend
// must have let go of the old file by then.
#include "platform/error_text.h"
#include "platform/files.h"
#include "registry/file_registry_backend.h"
#include "registry/installation_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace upd {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(RegistryFile, AValueIsWrittenIntoAFileThatExists) {
    TempDir dir;
    const auto path = dir / "registry.reg";
    writeFile(path,
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\mirela]\r\n"
              "\"ProgrammVersion\"=\"3.1\"\r\n");
    InstallationRegistry registry(std::make_unique<FileRegistryBackend>(path.string()));
    EXPECT_EQ(registry.Read("mirela", "ProgrammVersion", ""), "3.1");
    ASSERT_NO_THROW(registry.Write("mirela", "ProgrammVersion", "3.2"));
    ASSERT_NO_THROW(registry.Write("Lornet", "ProgrammVersion", "3.2"));  // and again
    EXPECT_EQ(InstallationRegistry(std::make_unique<FileRegistryBackend>(path.string())).Read("mirela", "ProgrammVersion", ""),
              "3.2");
    EXPECT_NE(readFile(path).find("[HKEY_CURRENT_USER\\Software\\Lornet]"), std::string::npos);
}

// --registry naming something that is not a file (a device without end, a pipe nobody
// writes to, a link to one, a folder) is refused at once with the name in the error, for a
// read and for a write, instead of hanging or reading without end.
TEST(RegistryFile, ANameThatIsNoFileIsRefusedAtOnce) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        bool write;  // a write too: it would make a lock file beside the path
    };
    std::vector<Case> cases = {{(dir / "folder").string(), true}};
#ifdef _WIN32
    cases.push_back({"NUL", false});
#else
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "link");
    cases.insert(cases.end(), {{"/dev/zero", false}, {fifo, true}, {(dir / "link").string(), true}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InstallationRegistry registry(std::make_unique<FileRegistryBackend>(c.path));
        try {
            registry.Read("mirela", "ProgrammVersion", "");
            ADD_FAILURE() << "read";
        } catch (const RegistryError& e) {
            const std::string cause = c.path == (dir / "folder").string()
                                          ? files::errorText(std::make_error_code(std::errc::is_a_directory))
                                          : "not a regular file";
            EXPECT_NE(std::string(e.what()).find("\"" + files::shownPath(c.path) + "\": " + cause), std::string::npos)
                << e.what();
        }
        if (c.write) {
            EXPECT_THROW(registry.Write("mirela", "ProgrammVersion", "3.2"), RegistryError);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

} // namespace
} // namespace upd
