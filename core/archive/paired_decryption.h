// Decryption shared by threads that decrypt at the same time. One stream's chain of key
// updates keeps a core mostly waiting on itself, so two streams interleaved on one core
// take about the time of one: while two threads decrypt through here at once, one of them
// does both, and the other waits (its core free for the rest of the work). A thread alone
// decrypts its own bytes as it would without this.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "archive/zip_crypto.h"

namespace upd {

class PairedDecryption {
public:
    // Decrypts [data, data + n) in place with `keys`, continuing `crc` over the plain bytes
    // when it is given; returns when all of it is done (by this thread or another).
    void decrypt(zip::ZipCryptoKeys& keys, uint8_t* data, size_t n, uint32_t* crc);

    // Bytes decrypted two streams at a time, for tests and measurements.
    uint64_t pairedBytes() const;

private:
    struct Request {
        zip::ZipCryptoKeys* keys;
        uint8_t* data;
        size_t left;
        uint32_t* crc;
        bool done = false;
    };

    void work(Request& own);

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool working_ = false;          // a thread is decrypting here
    std::deque<Request*> posted_;   // waiting for the working thread or for a turn of their own
    uint64_t paired_ = 0;
};

} // namespace upd
