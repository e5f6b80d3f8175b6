// libFuzzer target of the deflate decoder: any bytes as raw deflate data, fed in pieces of
// a size the first byte picks, into runs of small or large output. The decoder must give
// zlib's verdict (complete, cut short, refused) and, unless refused, zlib's bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/deflate_stream.h"

namespace {

enum class Verdict { Complete, CutShort, Refused };

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "inflate property broken: %s\n", what);
    std::abort();
}

Verdict zlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) broken("zlib could not start");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    Verdict v = Verdict::CutShort;
    uint8_t buffer[16384];
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (r == Z_STREAM_END) {
            v = Verdict::Complete;
            break;
        }
        if (r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_NEED_DICT) {
            v = Verdict::Refused;
            break;
        }
        if (z.avail_out != 0) break;
    }
    inflateEnd(&z);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned pick = data[0];
    ++data;
    --size;
    // Pieces of 1 to 64 bytes, or all at once; runs of 300 bytes (the longest match and a
    // little more) or of 64 KiB.
    const size_t piece = (pick & 63) == 63 ? size : (pick & 63) + 1;
    static upd::DeflateStream smallRuns(300);
    static upd::DeflateStream largeRuns(65536);
    upd::DeflateStream& stream = (pick & 64) ? largeRuns : smallRuns;

    std::vector<uint8_t> want;
    const Verdict expected = zlibInflate(data, size, want);

    stream.reset();
    std::vector<uint8_t> got;
    Verdict verdict = Verdict::CutShort;
    size_t at = 0;
    do {
        const size_t n = size - at < piece ? size - at : piece;
        // Each piece in a buffer of its own, so that reading past it is caught.
        std::vector<uint8_t> copy(data + at, data + at + n);
        at += n;
        stream.feed(copy.data(), copy.size());
        bool more = true;
        while (more) {
            const upd::DeflateStream::Run r = stream.run();
            switch (r.status) {
            case upd::DeflateStream::Status::BadData:
                verdict = Verdict::Refused;
                more = false;
                break;
            case upd::DeflateStream::Status::Ended:
                verdict = Verdict::Complete;
                [[fallthrough]];
            case upd::DeflateStream::Status::NeedInput:
                more = false;
                [[fallthrough]];
            case upd::DeflateStream::Status::OutputFull:
                got.insert(got.end(), r.data, r.data + r.size);
                break;
            }
        }
    } while (verdict == Verdict::CutShort && at < size);

    if (verdict != expected) broken("a verdict other than zlib's");
    if (verdict != Verdict::Refused && got != want) broken("bytes other than zlib's");
    return 0;
}
