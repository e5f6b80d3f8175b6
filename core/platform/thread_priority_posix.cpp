#include "platform/thread_priority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace upd::threads {

namespace {
// Ten nice levels: about a ninth of the processor against a thread at the process's own
// level, yet still a fair share against other programs' threads in their own groups.
constexpr int kSteps = 10;
} // namespace

void yieldToOthers() noexcept {
    // On Linux the nice value belongs to the thread (its id names it); a failure leaves the
    // thread as it was, which only costs time.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, now + kSteps);
}

} // namespace upd::threads
