// Two streams decrypted interleaved give each stream exactly what decrypting it alone
// gives (bytes, keys carried on, checksum), whoever of the threads does the work.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/paired_decryption.h"
#include "archive/zip_crypto.h"

namespace upd::test {
namespace {

std::vector<uint8_t> bytesOf(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// A stream cut into pieces, decrypted piece by piece with one set of keys carried on.
struct Stream {
    std::string password;
    std::vector<size_t> pieces;
    bool checksum = false;
    unsigned seed = 0;

    size_t size() const {
        size_t n = 0;
        for (size_t p : pieces) n += p;
        return n;
    }
};

struct Result {
    std::vector<uint8_t> bytes;
    uint32_t crc = 0;
    std::vector<uint8_t> after;  // a few bytes decrypted with the keys as they end
};

Result alone(const Stream& s) {
    Result r{bytesOf(s.size(), s.seed)};
    zip::ZipCryptoKeys keys(s.password);
    size_t at = 0;
    for (size_t p : s.pieces) {
        if (s.checksum)
            keys.decrypt(r.bytes.data() + at, r.bytes.data() + at, p, r.crc);
        else
            keys.decrypt(r.bytes.data() + at, r.bytes.data() + at, p);
        at += p;
    }
    r.after = bytesOf(16, 99);
    keys.decrypt(r.after.data(), r.after.data(), r.after.size());
    return r;
}

Result through(PairedDecryption& pairing, const Stream& s) {
    Result r{bytesOf(s.size(), s.seed)};
    zip::ZipCryptoKeys keys(s.password);
    size_t at = 0;
    for (size_t p : s.pieces) {
        pairing.decrypt(keys, r.bytes.data() + at, p, s.checksum ? &r.crc : nullptr);
        at += p;
    }
    r.after = bytesOf(16, 99);
    keys.decrypt(r.after.data(), r.after.data(), r.after.size());
    return r;
}

void expectSame(const Result& got, const Result& want) {
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_EQ(got.crc, want.crc);
    EXPECT_EQ(got.after, want.after);
}

TEST(ZipCryptoKeys, TwoStreamsInterleavedAsEachAlone) {
    const struct {
        const char* label;
        size_t n;
        bool crcA, crcB;
    } cases[] = {
        {"nothing", 0, true, true},          {"one byte", 1, false, true},
        {"a few", 7, true, false},           {"a page, no checksums", 4096, false, false},
        {"a long run, both checksums", 300001, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Stream a{"first", {c.n}, c.crcA, 1}, b{"second password", {c.n}, c.crcB, 2};
        Result ra{bytesOf(c.n, 1)}, rb{bytesOf(c.n, 2)};
        zip::ZipCryptoKeys ka(a.password), kb(b.password);
        zip::ZipCryptoKeys::decryptTwo(ka, ra.bytes.data(), c.crcA ? &ra.crc : nullptr, kb, rb.bytes.data(),
                                       c.crcB ? &rb.crc : nullptr, c.n);
        ra.after = bytesOf(16, 99), rb.after = bytesOf(16, 99);
        ka.decrypt(ra.after.data(), ra.after.data(), 16);
        kb.decrypt(rb.after.data(), rb.after.data(), 16);
        expectSame(ra, alone(a));
        expectSame(rb, alone(b));
    }
}

TEST(PairedDecryption, OneThreadDecryptsAsWithoutIt) {
    PairedDecryption pairing;
    const Stream s{"pw", {0, 1, 65536, 65537, 200000}, true, 3};
    expectSame(through(pairing, s), alone(s));
    EXPECT_EQ(pairing.pairedBytes(), 0u);
}

// Threads decrypting at once, with pieces of unequal length so that partners run out at
// different points (the rest handed back, or taken on alone); with three, one waits in line.
TEST(PairedDecryption, ThreadsAtOnceGetWhatEachWouldAlone) {
    const std::vector<Stream> streams = {
        {"alpha", {16 << 20, 3, 1 << 20, 0, 777777}, true, 4},
        {"beta", {9 << 20, 1, 5 << 20, 65535, 2}, false, 5},
        {"gamma", {1, 12 << 20, 4096}, true, 6},
    };
    for (size_t count : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        // Megabytes each, started together: they overlap, so some bytes go two at a time. On a
        // loaded machine the system may yet run one thread to its end before the next starts,
        // so the round is run again until they overlapped (each round checks its results).
        uint64_t paired = 0;
        for (int round = 0; round < 20 && paired == 0; ++round) {
            PairedDecryption pairing;
            std::vector<Result> got(count);
            // All start together. (Not std::barrier: MinGW's GCC 12 can miss its wake-up.)
            std::mutex m;
            std::condition_variable cv;
            size_t arrived = 0;
            std::vector<std::thread> threads;
            for (size_t i = 0; i < count; ++i)
                threads.emplace_back([&, i] {
                    {
                        std::unique_lock<std::mutex> lock(m);
                        if (++arrived == count) cv.notify_all();
                        cv.wait(lock, [&] { return arrived == count; });
                    }
                    got[i] = through(pairing, streams[i]);
                });
            for (auto& t : threads) t.join();
            for (size_t i = 0; i < count; ++i) {
                SCOPED_TRACE(streams[i].password);
                expectSame(got[i], alone(streams[i]));
            }
            paired = pairing.pairedBytes();
        }
        EXPECT_GT(paired, 0u);
    }
}

} // namespace
} // namespace upd::test
