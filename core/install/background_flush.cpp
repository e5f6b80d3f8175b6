#include "install/background_flush.h"

namespace upd::install {

std::error_code BackgroundFlush::flushThrough(files::FileHandle& file, const std::string&) { return file.sync(); }

BackgroundFlush::BackgroundFlush(std::string path, std::chrono::milliseconds every, FlushFile flushFile)
    : path_(std::move(path)),
      every_(every),
      flushFile_(std::move(flushFile)),
      oneByOne_(files::filesFlushedOneByOne()),
      thread_([this] { run(); }) {}

BackgroundFlush::~BackgroundFlush() { end(false); }

void BackgroundFlush::add(const files::FileHandle& file, const std::string& path) {
    // Where the file system is flushed whole, that flush reaches this file too.
    if (!oneByOne_) return;
    Written written{files::FileHandle(), path};
    const std::error_code ec = file.duplicate(written.file);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // after the end nothing is flushed: the copy closes unflushed
        if (ec) {
            // The file cannot be flushed: the commit must not take it for safe.
            if (!failure_) {
                failure_ = ec;
                failedPath_ = path;
            }
            return;
        }
        queue_.push_back(std::move(written));
    }
    wake_.notify_one();
}

void BackgroundFlush::release() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !flushing_; });
}

std::error_code BackgroundFlush::finish(std::string& failedPath) {
    end(true);
    std::lock_guard lock(mutex_);
    failedPath = failedPath_;
    return failure_;
}

void BackgroundFlush::end(bool flushRest) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        flushRest_ = flushRest;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();  // the thread empties the queue before it ends
}

void BackgroundFlush::run() {
    std::unique_lock lock(mutex_);
    const auto woken = [this] { return stopping_ || !queue_.empty(); };
    for (;;) {
        if (!woken()) {
            if (oneByOne_) {
                wake_.wait(lock, woken);
            } else if (!wake_.wait_for(lock, every_, woken)) {
                lock.unlock();
                // A failure here is found again, and reported, by the commit's own flush.
                (void)files::syncFileSystem(path_);
                lock.lock();
                continue;
            }
        }
        if (queue_.empty()) break;  // stopping, and nothing is left
        Written written = std::move(queue_.front());
        queue_.pop_front();
        const bool flush = !stopping_ || flushRest_;
        flushing_ = true;
        lock.unlock();
        std::error_code ec = flush ? flushFile_(written.file, written.path) : std::error_code{};
        const std::error_code closed = written.file.close();
        if (flush && !ec) ec = closed;
        lock.lock();
        flushing_ = false;
        if (ec && !failure_) {
            failure_ = ec;
            failedPath_ = written.path;
        }
        if (queue_.empty()) idle_.notify_all();
    }
}

} // namespace upd::install
