#include "install/package_lock.h"

#include "install/install_error.h"
#include "install/staged_install.h"
#include "platform/files.h"
#include "platform/error_text.h"

#include <thread>

namespace upd::install {

namespace {

// Short enough that the run waiting starts soon after the other ends, long enough to cost
// nothing while it waits.
constexpr std::chrono::milliseconds kLookEvery{50};

} // namespace

bool PackageLock::take(const std::string& packageFolder, std::chrono::milliseconds wait,
                       const std::function<void()>& whileWaiting) {
    const std::string path = files::withTrailingSeparator(packageFolder) + kLockFile;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool taken = false;
        if (auto ec = lock_.tryTake(path, taken))
            throw InstallError("Не удалось создать файл \"" + files::shownPath(path) + "\": " + files::errorText(ec));
        if (taken) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        if (whileWaiting) whileWaiting();
        std::this_thread::sleep_for(kLookEvery);
    }
}

} // namespace upd::install
