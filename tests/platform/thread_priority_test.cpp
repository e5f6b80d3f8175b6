#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace upd {
namespace {

#ifndef _WIN32
int niceOf(pid_t thread) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }
#endif

// The lowered thread alone: the thread that started it, and threads started afterwards, keep
// their priority.
TEST(ThreadPriority, YieldingLowersOnlyTheCallingThread) {
#ifdef _WIN32
    std::thread([] { threads::yieldToOthers(); }).join();  // nothing to see there, nothing to break
#else
    const int mine = niceOf(::gettid());
    if (mine >= 19) GTEST_SKIP() << "the tests run at the lowest priority already";
    int worker = 0;
    std::thread([&] {
        threads::yieldToOthers();
        worker = niceOf(::gettid());
    }).join();
    EXPECT_GT(worker, mine);
    EXPECT_EQ(niceOf(::gettid()), mine);
    int later = 0;
    std::thread([&] { later = niceOf(::gettid()); }).join();
    EXPECT_EQ(later, mine);
#endif
}

} // namespace
} // namespace upd
