// The decoding stages every path shares, on the caller's thread and in the workers alike:
// inflating one chunk of an entry's raw deflate data, and cutting stored data into the
// slices that progress is reported by. The paths differ only in what they do before each
// step and with each step's output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/deflate_stream.h"

namespace upd {

// Stored data is copied and reported in slices of this size.
inline constexpr size_t kStoredSlice = 65535;

// Calls `slice(data, n)` for each slice of [data, data + size); stops when it returns false.
// Returns whether every slice was taken.
template <class Slice>
bool forEachStoredSlice(const uint8_t* data, size_t size, Slice&& slice) {
    for (size_t at = 0; at < size; at += kStoredSlice)
        if (!slice(data + at, size - at < kStoredSlice ? size - at : kStoredSlice)) return false;
    return true;
}

// A raw inflate stream with its output buffer, kept from entry to entry so that many small
// entries cost no allocations.
class Inflater {
public:
    static constexpr size_t kOutput = 1 << 20;  // inflated bytes per step at most

    enum class End {
        ChunkDone,  // the chunk is used up; the entry goes on with the next one
        StreamEnd,  // the deflate data says it is complete
        Stopped,    // before() or emit() said stop
        BadData,    // the data is not valid deflate data
    };

    Inflater() : stream_(kOutput) {}

    // A stream ready for a new entry.
    bool reset() {
        stream_.reset();
        return true;
    }

    // Inflates the chunk [in, in + n) of the current entry. `before()` runs before every
    // step (where progress is reported) and `emit(data, size)` takes what the step
    // produced; either stops the chunk by returning false. The entry's end is given by its
    // compressed size: a chunk used up mid-stream only means more is to come.
    template <class Before, class Emit>
    End chunk(const uint8_t* in, size_t n, Before&& before, Emit&& emit) {
        stream_.feed(in, n);
        for (;;) {
            if (!before()) return End::Stopped;
            const DeflateStream::Run run = stream_.run();
            if (run.status == DeflateStream::Status::BadData) return End::BadData;
            if (!emit(run.data, run.size)) return End::Stopped;
            if (run.status == DeflateStream::Status::Ended) return End::StreamEnd;
            if (run.status == DeflateStream::Status::NeedInput) return End::ChunkDone;
        }
    }

private:
    DeflateStream stream_;
};

} // namespace upd
