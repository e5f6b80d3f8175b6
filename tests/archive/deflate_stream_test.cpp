// The streaming decoder against zlib: the same bytes for every kind of block zlib writes,
// whatever the pieces the input comes in and however small each run's output; the same
// verdict (complete, cut short, refused) for damaged data; and a refusal for each rule of
// the format that hand-made data breaks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/deflate_stream.h"

namespace upd::test {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t nextRandom(uint32_t& x) {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
}

Bytes textLike(size_t n, uint32_t seed) {
    static const char* const words[] = {"договор ", "ученик ", "the ", "inspection ", "2026-12-10 ",
                                        "категория B ", "\r\n", "экзамен ", "0001 ", "lesson "};
    Bytes out;
    while (out.size() < n) {
        const char* w = words[nextRandom(seed) % 10];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(n);
    return out;
}

Bytes randomBytes(size_t n, uint32_t seed) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(nextRandom(seed));
    return out;
}

// Short periods, so that matches overlap what they copy (distances 1 to 7 and beyond).
Bytes periodic(size_t n, uint32_t seed) {
    Bytes out;
    while (out.size() < n) {
        const size_t period = 1 + nextRandom(seed) % 9;
        const size_t run = 3 + nextRandom(seed) % 600;
        Bytes unit = randomBytes(period, seed++);
        for (size_t i = 0; i < run && out.size() < n; ++i) out.push_back(unit[i % period]);
    }
    return out;
}

Bytes deflateRaw(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

enum class Verdict { Complete, CutShort, Refused };

const char* name(Verdict v) {
    return v == Verdict::Complete ? "complete" : v == Verdict::CutShort ? "cut short" : "refused";
}

struct Decoded {
    Verdict verdict;
    Bytes bytes;
};

Decoded zlibInflate(const Bytes& in) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    Decoded d{Verdict::CutShort, {}};
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    uint8_t buffer[4096];
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int r = inflate(&z, Z_NO_FLUSH);
        d.bytes.insert(d.bytes.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (r == Z_STREAM_END) {
            d.verdict = Verdict::Complete;
            break;
        }
        if (r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_NEED_DICT) {
            d.verdict = Verdict::Refused;
            break;
        }
        if (z.avail_out != 0) break;  // input used up
    }
    inflateEnd(&z);
    return d;
}

// Feeds `in` in pieces of the sizes given (repeated; 0 stands for the rest at once).
Decoded streamInflate(DeflateStream& s, const Bytes& in, const std::vector<size_t>& pieces) {
    s.reset();
    Decoded d{Verdict::CutShort, {}};
    size_t at = 0, turn = 0;
    do {
        size_t n = pieces[turn++ % pieces.size()];
        if (n == 0 || n > in.size() - at) n = in.size() - at;
        // A piece of its own, so that reading past it is caught by the sanitizers.
        const Bytes piece(in.begin() + static_cast<ptrdiff_t>(at), in.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
        s.feed(piece.data(), piece.size());
        for (;;) {
            const DeflateStream::Run r = s.run();
            if (r.status == DeflateStream::Status::BadData) return {Verdict::Refused, d.bytes};
            d.bytes.insert(d.bytes.end(), r.data, r.data + r.size);
            if (r.status == DeflateStream::Status::Ended) return {Verdict::Complete, d.bytes};
            if (r.status == DeflateStream::Status::NeedInput) break;
        }
    } while (at < in.size());
    return d;
}

TEST(DeflateStream, DecodesWhatZlibWritesInAnyPieces) {
    struct Data {
        const char* name;
        Bytes bytes;
    };
    const Data data[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"text", textLike(300000, 1)},
        {"random", randomBytes(100000, 2)},
        {"short periods", periodic(200000, 3)},
        {"one byte repeated", Bytes(70000, 0x20)},
    };
    struct Mode {
        int level;
        int strategy;
    };
    const Mode modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                          {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},           {6, Z_HUFFMAN_ONLY},
                          {6, Z_RLE}};
    const std::vector<std::vector<size_t>> pieceSizes = {{0}, {1}, {3, 1, 7}, {64}, {4093}, {100000}};
    DeflateStream small(300);  // the longest match and a little more per run
    DeflateStream large(1 << 20);
    for (const Data& d : data)
        for (const Mode& m : modes) {
            const Bytes packed = deflateRaw(d.bytes, m.level, m.strategy);
            for (const auto& pieces : pieceSizes)
                for (DeflateStream* s : {&small, &large}) {
                    SCOPED_TRACE(std::string(d.name) + ", level " + std::to_string(m.level) + ", strategy " +
                                 std::to_string(m.strategy) + ", first piece " + std::to_string(pieces[0]) +
                                 (s == &small ? ", small runs" : ", large runs"));
                    const Decoded got = streamInflate(*s, packed, pieces);
                    ASSERT_EQ(got.verdict, Verdict::Complete);
                    ASSERT_TRUE(got.bytes == d.bytes);
                }
        }
}

// Deflate data written bit by bit, for the rules zlib's own output never breaks.
class BitWriter {
public:
    BitWriter& bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) put((value >> i) & 1);
        return *this;
    }
    // A Huffman code: its bits go first bit first.
    BitWriter& code(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) put((value >> i) & 1);
        return *this;
    }
    Bytes bytes() const { return out_; }

private:
    void put(unsigned bit) {
        if (used_ % 8 == 0) out_.push_back(0);
        out_.back() |= static_cast<uint8_t>(bit << (used_ % 8));
        ++used_;
    }
    Bytes out_;
    size_t used_ = 0;
};

// Fixed codes: literals 0-143 are 8 bits from 0x30 (lengths, 257 on, are 7 bits from 1).
BitWriter& fixedLiteral(BitWriter& w, uint8_t c) { return w.code(0x30 + c, 8); }

// A dynamic block header with code-length code lengths `lengthCode` (3 bits each, in the
// format's order) and the given run of code-length symbols, each with its extra bits.
struct LengthSymbol {
    unsigned symbol, extra, extraBits;
};
BitWriter dynamicHeader(unsigned literals, unsigned distances, const std::vector<LengthSymbol>& symbols) {
    // The code-length code: symbols 0-12 of 4 bits, 13-18 of 5 bits (a complete code), so
    // that symbol s is written as s in 4 bits or as 26 + (s - 13) in 5.
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BitWriter w;
    w.bits(1, 1).bits(2, 2).bits(literals - 257, 5).bits(distances - 1, 5).bits(19 - 4, 4);
    for (unsigned s : order) w.bits(s <= 12 ? 4 : 5, 3);
    for (const auto& s : symbols) {
        if (s.symbol <= 12)
            w.code(s.symbol, 4);
        else
            w.code(26 + s.symbol - 13, 5);
        w.bits(s.extra, s.extraBits);
    }
    return w;
}

TEST(DeflateStream, MatchesReachBackAcrossRunsToTheWholeWindow) {
    DeflateStream s(300);  // each match reaches into earlier runs' output
    {
        // Random bytes repeated 32,000 bytes later, as far back as zlib looks.
        Bytes data = randomBytes(32000, 7);
        const Bytes again = data;
        data.insert(data.end(), again.begin(), again.end());
        data.insert(data.end(), again.begin(), again.end());
        const Bytes packed = deflateRaw(data, 9, Z_DEFAULT_STRATEGY);
        ASSERT_LT(packed.size(), data.size() / 2);  // the repeats were found
        const Decoded got = streamInflate(s, packed, {0});
        EXPECT_EQ(got.verdict, Verdict::Complete);
        EXPECT_TRUE(got.bytes == data);
    }
    {
        // The longest distance the format has: 32 KiB stored, then 258 bytes from its start.
        const Bytes block = randomBytes(32768, 8);
        BitWriter w;
        w.bits(0, 1).bits(0, 2).bits(0, 5).bits(32768, 16).bits(32767, 16);
        for (uint8_t b : block) w.bits(b, 8);
        w.bits(1, 1).bits(1, 2).code(0xc5, 8).code(29, 5).bits(8191, 13).code(0, 7);  // 258 at 32768, end
        Bytes want = block;
        want.insert(want.end(), block.begin(), block.begin() + 258);
        EXPECT_EQ(zlibInflate(w.bytes()).bytes, want);
        for (const auto& pieces : std::vector<std::vector<size_t>>{{0}, {1}, {32771}}) {
            const Decoded got = streamInflate(s, w.bytes(), pieces);
            EXPECT_EQ(got.verdict, Verdict::Complete);
            EXPECT_TRUE(got.bytes == want);
        }
    }
}

TEST(DeflateStream, RefusesWhatTheFormatForbids) {
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.bits(1, 1).bits(3, 2);
        cases.push_back({"block type 3", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(0, 2).bits(0, 5).bits(5, 16).bits(0xfffb, 16);  // complement of 4
        cases.push_back({"stored length and complement disagree", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'a').code(0xc6, 8);  // length symbol 286
        cases.push_back({"fixed length symbol 286", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'a').code(1, 7).code(30, 5);  // length 3, distance symbol 30
        cases.push_back({"fixed distance symbol 30", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'a').code(1, 7).code(1, 5);  // length 3 at distance 2, one byte written
        cases.push_back({"distance before the start", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(287 - 257, 5).bits(0, 5).bits(0, 4);
        cases.push_back({"287 literal and length codes", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(30, 5).bits(0, 4);
        cases.push_back({"31 distance codes", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
        for (int i = 0; i < 19; ++i) w.bits(1, 3);  // 19 codes of one bit
        cases.push_back({"code-length code over-subscribed", w.bytes()});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(1, 3).bits(0, 3).bits(0, 3).bits(0, 3);
        cases.push_back({"code-length code incomplete", w.bytes()});
    }
    cases.push_back({"repeat with nothing before", dynamicHeader(257, 1, {{16, 0, 2}}).bytes()});
    cases.push_back({"zeros past the last length", dynamicHeader(257, 1, {{18, 127, 7}, {18, 127, 7}, {18, 127, 7}}).bytes()});
    {
        // 257 literal lengths of which 256 (the end of a block) is 0.
        std::vector<LengthSymbol> s = {{1, 0, 0}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 116 - 11, 7}, {0, 0, 0}, {1, 0, 0}};
        cases.push_back({"no code for the end of a block", dynamicHeader(257, 1, s).bytes()});
    }
    {
        // Three literal lengths of 1 bit: more codes than one bit allows.
        std::vector<LengthSymbol> s = {{1, 0, 0}, {1, 0, 0}, {18, 138 - 11, 7}, {18, 115 - 11, 7}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        cases.push_back({"literal code over-subscribed", dynamicHeader(257, 1, s).bytes()});
    }
    {
        // Two literal lengths of 2 bits only: an incomplete code that is not a lone one.
        std::vector<LengthSymbol> s = {{2, 0, 0}, {18, 138 - 11, 7}, {18, 117 - 11, 7}, {2, 0, 0}, {1, 0, 0}};
        cases.push_back({"literal code incomplete", dynamicHeader(257, 1, s).bytes()});
    }
    DeflateStream s(1 << 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zlibInflate(c.data).verdict, Verdict::Refused) << "zlib accepts the case: it is not one";
        for (const auto& pieces : std::vector<std::vector<size_t>>{{0}, {1}}) {
            const Decoded got = streamInflate(s, c.data, pieces);
            EXPECT_EQ(got.verdict, Verdict::Refused) << name(got.verdict);
        }
    }
}

TEST(DeflateStream, DamagedDataGetsZlibsVerdictAndBytes) {
    const Bytes sources[] = {textLike(20000, 11), periodic(20000, 12), randomBytes(3000, 13)};
    DeflateStream s(300);
    uint32_t seed = 2026;
    int refused = 0, cutShort = 0, complete = 0;
    for (const Bytes& source : sources)
        for (const auto& [level, strategy] : {std::pair{6, Z_DEFAULT_STRATEGY}, std::pair{6, Z_FIXED}, std::pair{0, Z_DEFAULT_STRATEGY}}) {
            const Bytes packed = deflateRaw(source, level, strategy);
            for (int trial = 0; trial < 300; ++trial) {
                Bytes damaged = packed;
                const unsigned kind = nextRandom(seed) % 3;
                if (kind == 0 || damaged.empty()) {
                    damaged.resize(nextRandom(seed) % (damaged.size() + 1));
                } else {
                    for (unsigned flips = 1 + nextRandom(seed) % 3; flips > 0; --flips)
                        damaged[nextRandom(seed) % damaged.size()] ^= static_cast<uint8_t>(1u << (nextRandom(seed) % 8));
                }
                SCOPED_TRACE("trial " + std::to_string(trial) + ", level " + std::to_string(level));
                const Decoded want = zlibInflate(damaged);
                const Decoded got = streamInflate(s, damaged, {1 + nextRandom(seed) % 700});
                ASSERT_EQ(got.verdict, want.verdict) << name(got.verdict) << " where zlib says " << name(want.verdict);
                if (want.verdict != Verdict::Refused) {
                    ASSERT_TRUE(got.bytes == want.bytes);
                }
                (want.verdict == Verdict::Refused ? refused : want.verdict == Verdict::CutShort ? cutShort : complete)++;
            }
        }
    // The damage reached every verdict.
    EXPECT_GT(refused, 0);
    EXPECT_GT(cutShort, 0);
    EXPECT_GT(complete, 0);
}

} // namespace
} // namespace upd::test
