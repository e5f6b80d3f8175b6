// Brings a tree of new files to the disk while it is being written, so that the flush the
// commit has to wait for finds little left to do: the disk writes while the archive is still
// being decoded, instead of after it. Where the file system can be flushed whole (POSIX), that
// is done every so often; where it cannot (Windows without administrator rights), each file
// handed over by its writer is flushed as soon as it is finished.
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

namespace upd::install {

class BackgroundFlush final : public files::FlushQueue {
public:
    // How one file handed over is flushed: through the handle given, on the flush's thread.
    using FlushFile = std::function<std::error_code(files::FileHandle& file, const std::string& path)>;

    // Flushes the file itself (FileHandle::sync).
    static std::error_code flushThrough(files::FileHandle& file, const std::string& path);

    BackgroundFlush(std::string path, std::chrono::milliseconds every, FlushFile flushFile = flushThrough);
    // Gives up what is left: the files not flushed yet are closed as they are.
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Takes a second handle to the file (where files are flushed one by one) and returns at
    // once; the flush runs on the flush's own thread.
    void add(const files::FileHandle& file, const std::string& path) override;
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

    const std::string path_;
    const std::chrono::milliseconds every_;
    const FlushFile flushFile_;
    const bool oneByOne_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the thread: a file came, or the end
    std::condition_variable idle_;  // release(): the queue is empty
    std::deque<Written> queue_;
    bool flushing_ = false;   // the thread holds a file taken from the queue
    bool stopping_ = false;
    bool flushRest_ = true;   // at the end: flush what is queued, or only close it
    std::error_code failure_;
    std::string failedPath_;
    std::thread thread_;
};

} // namespace upd::install
