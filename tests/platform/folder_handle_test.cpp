#include "platform/folder_handle.h"
#include "platform/fs_path.h"
#include "support/folder_snapshot.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace upd::files {
namespace {

using testing::snapshotOf;

// A move between two folders, each reached by its handle: what is at the destination is
// replaced only when asked, a folder included, and a link moves as itself.
TEST(FolderHandle, MovesBetweenFoldersReplacingOnlyWhenAsked) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& from, const fs::path& to);
        bool replace;
        std::errc error;  // std::errc() for none
    };
    const Case cases[] = {
        {"a file to a free name", [](const fs::path& from, const fs::path&) { testing::writeFile(from / "x", "new"); },
         false, std::errc()},
        {"a file over a read-only one, replacing",
         [](const fs::path& from, const fs::path& to) {
             testing::writeFile(from / "x", "new");
             testing::writeFile(to / "x", "old");
             fs::permissions(to / "x", fs::perms::owner_read);
         },
         true, std::errc()},
        {"a file onto one, not replacing",
         [](const fs::path& from, const fs::path& to) {
             testing::writeFile(from / "x", "new");
             testing::writeFile(to / "x", "old");
         },
         false, std::errc::file_exists},
        {"a folder onto an empty one, not replacing",
         [](const fs::path& from, const fs::path& to) {
             testing::writeFile(from / "x" / "inside", "new");
             fs::create_directories(to / "x");
         },
         false, std::errc::file_exists},
        {"a folder to a free name",
         [](const fs::path& from, const fs::path&) { testing::writeFile(from / "x" / "inside", "new"); }, false,
         std::errc()},
#ifndef _WIN32
        {"a link, as itself",
         [](const fs::path& from, const fs::path& to) {
             testing::writeFile(to / "target", "left alone");
             fs::create_symlink(to / "target", from / "x");
         },
         true, std::errc()},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        upd::testing::TempDir dir;
        const fs::path from = dir.path() / "from", to = dir.path() / "to";
        fs::create_directories(from);
        fs::create_directories(to);
        c.prepare(from, to);
        const auto before = snapshotOf(dir.path());

        FolderHandle source, target;
        ASSERT_FALSE(source.open(textOf(from)));
        ASSERT_FALSE(target.open(textOf(to)));
        const std::error_code ec = source.moveTo("x", target, "x", c.replace);
        if (c.error != std::errc()) {
            EXPECT_EQ(ec, c.error) << ec.message();
            EXPECT_EQ(snapshotOf(dir.path()), before);
            continue;
        }
        ASSERT_FALSE(ec) << ec.message();
        testing::FolderSnapshot expected;
        for (const auto& [name, node] : before) {
            if (name.rfind("from/x", 0) == 0) expected["to/" + name.substr(5)] = node;  // as it was, renamed
            else if (name.rfind("to/x", 0) != 0) expected[name] = node;
        }
        EXPECT_EQ(snapshotOf(dir.path()), expected);
    }
}

} // namespace
} // namespace upd::files
