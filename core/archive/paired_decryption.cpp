#include "archive/paired_decryption.h"

#include <algorithm>

namespace upd {
namespace {

// The working thread looks for a partner this often; a request that comes meanwhile waits
// at most this long before its bytes are being decrypted.
constexpr size_t kSlice = 64 << 10;

void alone(zip::ZipCryptoKeys& keys, uint8_t* data, size_t n, uint32_t* crc) {
    if (crc)
        keys.decrypt(data, data, n, *crc);
    else
        keys.decrypt(data, data, n);
}

} // namespace

void PairedDecryption::decrypt(zip::ZipCryptoKeys& keys, uint8_t* data, size_t n, uint32_t* crc) {
    Request r{&keys, data, n, crc};
    std::unique_lock<std::mutex> lock(m_);
    if (working_) {
        posted_.push_back(&r);
        // Done by the working thread, or handed back (first in line once it has left).
        cv_.wait(lock, [&] { return r.done || (!working_ && posted_.front() == &r); });
        if (r.done) return;
        posted_.pop_front();
    }
    working_ = true;
    lock.unlock();
    work(r);
}

void PairedDecryption::work(Request& own) {
    Request* other = nullptr;
    uint64_t paired = 0;
    std::unique_lock<std::mutex> lock(m_, std::defer_lock);
    while (own.left != 0) {
        if (!other) {
            lock.lock();
            if (!posted_.empty()) {
                other = posted_.front();
                posted_.pop_front();
            }
            lock.unlock();
        }
        if (other) {
            const size_t k = std::min({kSlice, own.left, other->left});
            zip::ZipCryptoKeys::decryptTwo(*own.keys, own.data, own.crc, *other->keys, other->data, other->crc, k);
            own.data += k, own.left -= k;
            other->data += k, other->left -= k;
            paired += 2 * k;
            if (other->left == 0) {
                lock.lock();
                other->done = true;
                cv_.notify_all();
                lock.unlock();
                other = nullptr;
            }
        } else {
            const size_t k = std::min(kSlice, own.left);
            alone(*own.keys, own.data, k, own.crc);
            own.data += k, own.left -= k;
        }
    }
    lock.lock();
    paired_ += paired;
    // What is left of the partner's bytes goes back to its thread, first in line.
    if (other) posted_.push_front(other);
    working_ = false;
    cv_.notify_all();
}

uint64_t PairedDecryption::pairedBytes() const {
    std::lock_guard<std::mutex> lock(m_);
    return paired_;
}

} // namespace upd
