#include "platform/lock_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace upd::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

TEST(LockFile, OneHolderAtATimeAndNothingLeftOnceGivenBack) {
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    LockFile first, second;
    bool taken = false;
    ASSERT_FALSE(first.tryTake(path, taken));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(first.held());

    // Each look is refused while the first holds it, and changes nothing for the holder.
    for (int look = 0; look < 3; ++look) {
        ASSERT_FALSE(second.tryTake(path, taken));
        EXPECT_FALSE(taken);
        EXPECT_FALSE(second.held());
    }
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(path));

    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(fs::exists(path));
    ASSERT_FALSE(second.tryTake(path, taken));
    EXPECT_TRUE(taken);
    // A holder that looks again keeps its own lock, and a third is still refused.
    ASSERT_FALSE(second.tryTake(path, taken));
    EXPECT_TRUE(taken);
    LockFile third;
    ASSERT_FALSE(third.tryTake(path, taken));
    EXPECT_FALSE(taken);
}

TEST(LockFile, AFileLeftByAHolderThatDiedIsTakenOver) {
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    writeFile(path, "");
    LockFile lock;
    bool taken = false;
    ASSERT_FALSE(lock.tryTake(path, taken));
    EXPECT_TRUE(taken);
    lock.release();
    EXPECT_FALSE(fs::exists(path));
}

TEST(LockFile, WhatCannotBeALockIsAnErrorNotAHolder) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    for (const std::string& path : {(dir / "missing" / ".lock").string(), (dir / "folder").string()}) {
        SCOPED_TRACE(path);
        LockFile lock;
        bool taken = true;
        EXPECT_TRUE(lock.tryTake(path, taken));
        EXPECT_FALSE(taken);
        EXPECT_FALSE(lock.held());
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

#ifndef _WIN32
TEST(LockFile, ALinkIsRefusedNeverFollowed) {
    TempDir dir;
    writeFile(dir / "target", "someone's file");
    fs::create_symlink(dir / "target", dir / ".lock");
    LockFile lock;
    bool taken = true;
    EXPECT_TRUE(lock.tryTake((dir / ".lock").string(), taken));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(fs::is_symlink(dir / ".lock"));
    EXPECT_EQ(testing::readFile(dir / "target"), "someone's file");
}
#endif

} // namespace
} // namespace upd::files
