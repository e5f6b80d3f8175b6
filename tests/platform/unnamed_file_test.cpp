// A file written before it has a name, then put in place of another (the way entries decoded
// ahead reach their destination): the content arrives whole under the name, with the
// permissions of the file it replaces, and nothing else is left in the folder; a file never
// named leaves nothing at all.
#include "platform/file_handle.h"
#include "platform/folder_handle.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace upd::files {
namespace {

using testing::readFile;
using testing::TempDir;

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool readOnly(const std::filesystem::path& path) {
    return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
           std::filesystem::perms::none;
}

TEST(UnnamedFile, TakesThePlaceAndPermissionsOfTheFileItReplaces) {
    for (const unsigned mode : {0644u, 0444u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        FolderHandle folder;
        ASSERT_FALSE(folder.open(dir.path().string()));
        FileHandle pending;  // the destination as the extraction makes it first
        ASSERT_FALSE(folder.createFile("entry.txt", mode, pending));

        FileHandle unnamed;
        if (folder.createUnnamed(unnamed) == std::errc::function_not_supported) GTEST_SKIP();
        ASSERT_TRUE(unnamed.isOpen());
        ASSERT_FALSE(unnamed.writeAllAt(0, "decoded ahead"));
        ASSERT_FALSE(folder.placeUnnamed(unnamed, pending, "entry.txt"));
        // Still open: what comes after the place is written through it.
        ASSERT_FALSE(unnamed.writeAllAt(13, ", then more"));
        EXPECT_FALSE(unnamed.close());
        EXPECT_FALSE(pending.close());

        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"entry.txt"});
        EXPECT_EQ(readFile((dir / "entry.txt").string()), "decoded ahead, then more");
        EXPECT_EQ(readOnly(dir / "entry.txt"), mode == 0444u);
        std::filesystem::permissions(dir / "entry.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

TEST(UnnamedFile, NeverNamedLeavesNothing) {
    TempDir dir;
    FolderHandle folder;
    ASSERT_FALSE(folder.open(dir.path().string()));
    {
        FileHandle unnamed;
        if (folder.createUnnamed(unnamed) == std::errc::function_not_supported) GTEST_SKIP();
        ASSERT_FALSE(unnamed.writeAllAt(0, std::string(1 << 20, 'x')));
    }
    // A name it cannot have: the place fails, changes nothing, and the file still goes.
    FileHandle pending;
    ASSERT_FALSE(folder.createFile("entry.txt", 0644, pending));
    FileHandle unnamed;
    ASSERT_FALSE(folder.createUnnamed(unnamed));
    ASSERT_FALSE(unnamed.writeAllAt(0, "not placed"));
    EXPECT_TRUE(folder.placeUnnamed(unnamed, pending, "no/such/folder"));
    EXPECT_FALSE(unnamed.close());
    EXPECT_FALSE(pending.close());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"entry.txt"});
    EXPECT_EQ(readFile((dir / "entry.txt").string()), "");
}

} // namespace
} // namespace upd::files
