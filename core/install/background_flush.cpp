#include "install/background_flush.h"

namespace upd::install {

std::error_code BackgroundFlush::flushThrough(files::FileHandle& file, const std::string&) { return file.sync(); }

BackgroundFlush::BackgroundFlush(std::string path, std::chrono::milliseconds every, FlushFile flushFile)
    : path_(std::move(path)),
      every_(every),
      flushFile_(std::move(flushFile)),
      oneByOne_(files::filesFlushedOneByOne()) {
    // Where the file system is flushed whole, one thread does it every so often.
    try {
        for (int i = 0; i < (oneByOne_ ? kFlushThreads : 1); ++i) threads_.emplace_back([this] { run(); });
    } catch (...) {
        end(false);  // the threads already started
        throw;
    }
}

BackgroundFlush::~BackgroundFlush() { end(false); }

bool BackgroundFlush::take(files::FileHandle& file, const std::string& path) {
    // Where the file system is flushed whole, that flush reaches this file too. The writer's
    // own handle is kept, not a copy: a second handle and a second close would cost more than
    // the flush itself under a loaded system.
    if (!oneByOne_) return false;
    std::lock_guard lock(mutex_);
    if (stopping_) return false;  // after the end nothing is flushed
    // Taken up at the next round, with the files finished meanwhile.
    queue_.push_back({std::move(file), path});
    return true;
}

void BackgroundFlush::release() {
    std::unique_lock lock(mutex_);
    ++releasing_;
    wake_.notify_all();
    idle_.wait(lock, [this] { return queue_.empty() && flushing_ == 0; });
    --releasing_;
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
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();  // the threads empty the queue before they end
}

void BackgroundFlush::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Rounds every so often rather than a flush the moment a file is finished: a journalling
        // file system commits its journal for each flush, and the files finished since the last
        // round share one commit, where one each would hold up the writer at every file.
        wake_.wait_for(lock, every_, [this] { return stopping_ || (releasing_ > 0 && !queue_.empty()); });
        if (!oneByOne_) {
            if (stopping_) break;
            lock.unlock();
            // A failure here is found again, and reported, by the commit's own flush.
            (void)files::syncFileSystem(path_);
            lock.lock();
            continue;
        }
        while (!queue_.empty()) {
            Written written = std::move(queue_.front());
            queue_.pop_front();
            const bool flush = !stopping_ || flushRest_;
            ++flushing_;
            lock.unlock();
            std::error_code ec = flush ? flushFile_(written.file, written.path) : std::error_code{};
            const std::error_code closed = written.file.close();
            if (flush && !ec) ec = closed;
            lock.lock();
            --flushing_;
            if (ec && !failure_) {
                failure_ = ec;
                failedPath_ = written.path;
            }
        }
        if (flushing_ == 0) idle_.notify_all();
        if (stopping_) break;
    }
}

} // namespace upd::install
