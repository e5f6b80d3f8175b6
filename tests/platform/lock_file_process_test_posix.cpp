// The lock between processes, and what the system does when its holder is killed.
#include "platform/lock_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace upd::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(LockFileProcess, AnotherProcessIsRefusedUntilTheHolderIsKilled) {
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockFile lock;
        bool taken = false;
        const char answer = !lock.tryTake(path, taken) && taken ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    LockFile lock;
    bool taken = true;
    EXPECT_FALSE(lock.tryTake(path, taken));
    EXPECT_FALSE(taken);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A killed holder cannot remove its file; the file alone holds nobody back.
    EXPECT_TRUE(fs::exists(path));
    ASSERT_FALSE(lock.tryTake(path, taken));
    EXPECT_TRUE(taken);
    lock.release();
    EXPECT_FALSE(fs::exists(path));
}

// Holders that keep taking the lock and giving it back (each removing the file) never hold it
// at the same time: one that waited on a removed file must not count it as held.
TEST(LockFileProcess, HoldersTakingTurnsNeverHoldItTogether) {
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    const std::string inside = (dir / "inside").string();
    constexpr int kHolders = 4, kTurns = 200;
    std::vector<pid_t> children;
    for (int h = 0; h < kHolders; ++h) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            children.push_back(child);
            continue;
        }
        int overlaps = 0;
        for (int turn = 0; turn < kTurns;) {
            LockFile lock;
            bool taken = false;
            if (lock.tryTake(path, taken)) ::_exit(3);
            if (!taken) continue;
            ++turn;
            // Only a holder may make this file; finding it made means two hold the lock.
            const int marker = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (marker < 0) {
                ++overlaps;
                continue;
            }
            ::close(marker);
            ::unlink(inside.c_str());
        }
        ::_exit(overlaps == 0 ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace upd::files
