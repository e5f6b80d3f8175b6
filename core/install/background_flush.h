// Brings a tree of new files to the disk while it is being written, so that the flush the
// commit has to wait for finds little left to do: the disk writes while the archive is still
// being decoded, instead of after it. Where the file system can be flushed whole (POSIX), that
// is done every so often; where it cannot (Windows without administrator rights), every so
// often each file its writer has handed over since is flushed through a handle of its own.
#pragma once

#include "platform/durable_fs.h"
#include "platform/file_handle.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace upd::install {

class BackgroundFlush final : public files::FlushQueue {
public:
    // How one file handed over is flushed: through the handle given, on one of the flush's
    // threads (several files may be flushed at once).
    using FlushFile = std::function<std::error_code(files::FileHandle& file, const std::string& path)>;

    // Flushes the file itself (FileHandle::sync).
    static std::error_code flushThrough(files::FileHandle& file, const std::string& path);

    BackgroundFlush(std::string path, std::chrono::milliseconds every, FlushFile flushFile = flushThrough);
    // Gives up what is left: the files not flushed yet are closed as they are.
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Takes the file where files are flushed one by one, and returns at once; the flush's own
    // threads take it up at their next round (every `every`).
    bool take(files::FileHandle& file, const std::string& path) override;
    void release() override;

    // Flushes every file handed over and not flushed yet, then ends. The first failure of any
    // flush, its file in `failedPath`; none when every file reached the disk. The file system's
    // own flush, where there is one, is the caller's (files::syncFileSystem).
    std::error_code finish(std::string& failedPath);

private:
    struct Written {
        files::FileHandle file;
        std::string path;
    };

    void run();
    void end(bool flushRest);

    // Flushes one after another wait for the disk each: a few at once let the file system and
    // the disk join them (one journal commit, one cache flush).
    static constexpr int kFlushThreads = 4;

    const std::string path_;
    const std::chrono::milliseconds every_;
    const FlushFile flushFile_;
    const bool oneByOne_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the threads: a file came, or the end
    std::condition_variable idle_;  // release(): the queue is empty
    std::deque<Written> queue_;
    int flushing_ = 0;        // files taken from the queue and not closed yet
    int releasing_ = 0;       // release() waits: the queue is taken up at once
    bool stopping_ = false;
    bool flushRest_ = true;   // at the end: flush what is queued, or only close it
    std::error_code failure_;
    std::string failedPath_;
    std::vector<std::thread> threads_;
};

} // namespace upd::install
