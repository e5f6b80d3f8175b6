// One update at a time per package folder. Two runs at once would each take the other's
// staging folder for one a crash left, remove it and fail both; a catalogue step writing into
// the folder would meet files half put in place. The lock is a file in the package folder
// that the platform holds exclusively and gives back when the process ends, so that a crash
// never leaves it taken (files::LockFile).
#pragma once

#include "platform/lock_file.h"

#include <chrono>
#include <functional>
#include <string>

namespace upd::install {

// How long a run waits for another one to finish before it gives up: a double click, or the
// shell starting the updater while it runs, is over by then or is a long update.
inline constexpr std::chrono::milliseconds kPackageLockWait{5000};

// Said when another run still holds the package folder after the wait.
inline constexpr const char* kUpdateRunningMessage =
    "Обновление этой программы уже выполняется другой копией программы обновления. Дождитесь его завершения!";

class PackageLock {
public:
    // Takes the lock of `packageFolder`, waiting up to `wait` while another run holds it and
    // calling `whileWaiting` between the looks. False when the other run still holds it.
    // Raises InstallError when the lock file cannot be made (no right to write there, say).
    bool take(const std::string& packageFolder, std::chrono::milliseconds wait = kPackageLockWait,
              const std::function<void()>& whileWaiting = {});
    bool held() const { return lock_.held(); }
    // Gives the lock back (the destructor does it too).
    void release() { lock_.release(); }

private:
    files::LockFile lock_;
};

} // namespace upd::install
