#include "archive/deflate_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace upd {

namespace {

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of its code-length code.
constexpr uint8_t kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Meanings {
    HuffMeaning literal[288]{};
    HuffMeaning distance[32]{};
    HuffMeaning lengthCode[19]{};
    constexpr Meanings() {
        for (unsigned s = 0; s < 256; ++s) literal[s] = {static_cast<uint16_t>(s), 0, kHuffLiteral};
        literal[256] = {0, 0, kHuffEndOfBlock};
        for (unsigned s = 0; s < 29; ++s) literal[257 + s] = {kLengthBase[s], kLengthExtra[s], 0};
        literal[286] = literal[287] = {0, 0, kHuffInvalid};
        for (unsigned s = 0; s < 30; ++s) distance[s] = {kDistanceBase[s], kDistanceExtra[s], 0};
        distance[30] = distance[31] = {0, 0, kHuffInvalid};
        for (unsigned s = 0; s < 19; ++s) lengthCode[s] = {static_cast<uint16_t>(s), 0, 0};
    }
};
constexpr Meanings kMeanings;

constexpr unsigned kLitBits = DeflateStream::kLitBits;
constexpr unsigned kDistBits = DeflateStream::kDistBits;

struct FixedTables {
    HuffEntry literal[huffTableCapacity(kLitBits, 288)];
    HuffEntry distance[huffTableCapacity(kDistBits, 32)];
    FixedTables() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, uint8_t{8});
        std::fill(lengths + 144, lengths + 256, uint8_t{9});
        std::fill(lengths + 256, lengths + 280, uint8_t{7});
        std::fill(lengths + 280, lengths + 288, uint8_t{8});
        buildHuffTable(lengths, 288, kMeanings.literal, kLitBits, false, literal);
        std::fill(lengths, lengths + 32, uint8_t{5});
        buildHuffTable(lengths, 32, kMeanings.distance, kDistBits, false, distance);
    }
};

const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

constexpr uint64_t lowBits(unsigned n) { return (uint64_t{1} << n) - 1; }

uint64_t load64le(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= uint64_t{p[i]} << (8 * i);
        v = r;
    }
    return v;
}

// The longest match, and the word a match copy may write past its end.
constexpr size_t kMatchRoom = 258 + 8;

} // namespace

static_assert(sizeof(HuffEntry) == 4);

DeflateStream::DeflateStream(size_t outputPerRun)
    : outputPerRun_(outputPerRun),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(kWindow + outputPerRun)) {
    reset();
}

void DeflateStream::reset() {
    out_ = reach_ = kWindow;
    in_ = inEnd_ = piece_ = pieceEnd_ = nullptr;
    staged_ = false;
    keptLen_ = 0;
    bits_ = 0;
    nbits_ = 0;
    block_ = Block::Header;
    last_ = false;
    storedLeft_ = 0;
    lit_ = dist_ = nullptr;
}

void DeflateStream::feed(const uint8_t* in, size_t n) {
    if (keptLen_ == 0) {
        in_ = in;
        inEnd_ = in + n;
        staged_ = false;
        return;
    }
    // The kept bytes go on with the start of the piece, in one place, until the code they
    // cut is decoded.
    const size_t take = std::min(n, kStage - keptLen_);
    if (take > 0) std::memcpy(stage_ + keptLen_, in, take);
    in_ = stage_;
    inEnd_ = stage_ + keptLen_ + take;
    piece_ = in + take;
    pieceEnd_ = in + n;
    staged_ = true;
}

bool DeflateStream::moveToPiece() {
    if (!staged_ || piece_ == pieceEnd_) return false;
    const size_t rest = static_cast<size_t>(inEnd_ - in_);
    if (in_ >= stage_ + keptLen_) {
        // Past the kept bytes: the rest of the staged bytes are the piece's own.
        in_ = piece_ - rest;
        inEnd_ = pieceEnd_;
        staged_ = false;
        keptLen_ = 0;
        return true;
    }
    // Still inside the kept bytes: stage more of the piece behind them.
    keptLen_ = static_cast<size_t>(stage_ + keptLen_ - in_);
    std::memmove(stage_, in_, rest);
    const size_t take = std::min(static_cast<size_t>(pieceEnd_ - piece_), kStage - rest);
    if (take > 0) std::memcpy(stage_ + rest, piece_, take);
    piece_ += take;
    in_ = stage_;
    inEnd_ = stage_ + rest + take;
    return take > 0;
}

void DeflateStream::keepRest() {
    // What is left is less than one code: the bytes of a block header cut short (a symbol's
    // bits are all in bits_ already).
    const size_t rest = static_cast<size_t>(inEnd_ - in_);  // at most kKeptMax: decode() checks
    if (rest > 0) std::memmove(stage_, in_, rest);
    keptLen_ = rest;
    in_ = inEnd_ = piece_ = pieceEnd_ = nullptr;
    staged_ = false;
}

DeflateStream::Run DeflateStream::run() {
    // The window: the last 32 KiB decoded move to just before this run's output.
    if (out_ > kWindow) {
        const size_t keep = std::min(out_ - reach_, kWindow);
        std::memmove(buffer_.get() + kWindow - keep, buffer_.get() + out_ - keep, keep);
        reach_ = kWindow - keep;
        out_ = kWindow;
    }
    const Status status = decode();
    return Run{buffer_.get() + kWindow, out_ - kWindow, status};
}

DeflateStream::Status DeflateStream::decode() {
    for (;;) {
        Unit u = Unit::Done;
        switch (block_) {
        case Block::Done: return Status::Ended;
        case Block::Header: u = header(); break;
        case Block::Stored: u = stored(); break;
        case Block::Codes:
            u = codesFast();
            if (u == Unit::Done) u = codeSlow();
            break;
        }
        switch (u) {
        case Unit::Done: break;
        case Unit::BlockEnd: block_ = last_ ? Block::Done : Block::Header; break;
        case Unit::OutputFull: return Status::OutputFull;
        case Unit::Bad: return Status::BadData;
        case Unit::NeedInput:
            if (moveToPiece()) break;
            if (static_cast<size_t>(inEnd_ - in_) > kKeptMax) return Status::BadData;  // cannot be
            keepRest();
            return Status::NeedInput;
        }
    }
}

DeflateStream::Unit DeflateStream::header() {
    const uint8_t* const in = in_;
    const uint64_t bits = bits_;
    const unsigned nbits = nbits_;
    const auto needInput = [&] {
        in_ = in;
        bits_ = bits;
        nbits_ = nbits;
        return Unit::NeedInput;
    };
    fillBits(3);
    if (nbits_ < 3) return needInput();
    last_ = (bits_ & 1) != 0;
    const unsigned type = (bits_ >> 1) & 3;
    drop(3);
    switch (type) {
    case 0: {
        drop(nbits_ % 8);
        fillBits(32);
        if (nbits_ < 32) return needInput();
        const uint32_t length = bits_ & 0xffff;
        const uint32_t complement = (bits_ >> 16) & 0xffff;
        if (length != (~complement & 0xffff)) return Unit::Bad;
        drop(32);
        storedLeft_ = length;
        block_ = Block::Stored;
        return Unit::Done;
    }
    case 1:
        lit_ = fixedTables().literal;
        dist_ = fixedTables().distance;
        block_ = Block::Codes;
        return Unit::Done;
    case 2: {
        const Unit u = dynamicTables();
        if (u == Unit::NeedInput) return needInput();
        if (u == Unit::Done) block_ = Block::Codes;
        return u;
    }
    default: return Unit::Bad;
    }
}

DeflateStream::Unit DeflateStream::dynamicTables() {
    fillBits(14);
    if (nbits_ < 14) return Unit::NeedInput;
    const unsigned literals = 257 + (bits_ & 31);
    const unsigned distances = 1 + ((bits_ >> 5) & 31);
    const unsigned lengthCodes = 4 + ((bits_ >> 10) & 15);
    drop(14);
    if (literals > 286 || distances > 30) return Unit::Bad;

    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < lengthCodes; ++i) {
        fillBits(3);
        if (nbits_ < 3) return Unit::NeedInput;
        codeLengths[kLengthCodeOrder[i]] = bits_ & 7;
        drop(3);
    }
    const unsigned total = literals + distances;
    if (std::all_of(codeLengths, codeLengths + 19, [](uint8_t l) { return l == 0; })) {
        // No code at all: zlib reads each length of such a block as one bit before it
        // refuses the block, and so the verdict on such a block cut short is the same.
        if (nbits_ + 8 * static_cast<size_t>(inEnd_ - in_) < total) return Unit::NeedInput;
        return Unit::Bad;
    }
    if (!buildHuffTable(codeLengths, 19, kMeanings.lengthCode, kLengthCodeBits, false, lenCodeTable_))
        return Unit::Bad;

    uint8_t lengths[286 + 30];
    for (unsigned n = 0; n < total;) {
        fillBits(14);
        const HuffEntry e = lenCodeTable_[bits_ & lowBits(kLengthCodeBits)];
        if (huffTake(e) > nbits_) return Unit::NeedInput;
        if (e & kHuffInvalid) return Unit::Bad;
        const unsigned symbol = huffValue(e);
        if (symbol < 16) {
            drop(huffTake(e));
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        const unsigned extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (huffTake(e) + extraBits > nbits_) return Unit::NeedInput;
        const unsigned extra = static_cast<unsigned>((bits_ >> huffTake(e)) & lowBits(extraBits));
        drop(huffTake(e) + extraBits);
        uint8_t value = 0;
        unsigned count = 0;
        if (symbol == 16) {
            if (n == 0) return Unit::Bad;  // nothing to repeat
            value = lengths[n - 1];
            count = 3 + extra;
        } else {
            count = (symbol == 17 ? 3 : 11) + extra;
        }
        if (count > total - n) return Unit::Bad;
        std::memset(lengths + n, value, count);
        n += count;
    }
    if (lengths[256] == 0) return Unit::Bad;  // a block must be able to end
    if (!buildHuffTable(lengths, literals, kMeanings.literal, kLitBits, true, litTable_) ||
        !buildHuffTable(lengths + literals, distances, kMeanings.distance, kDistBits, true, distTable_))
        return Unit::Bad;
    lit_ = litTable_;
    dist_ = distTable_;
    return Unit::Done;
}

DeflateStream::Unit DeflateStream::stored() {
    uint8_t* const buffer = buffer_.get();
    uint8_t* out = buffer + out_;
    uint8_t* const limit = buffer + kWindow + outputPerRun_;
    // Whole bytes already in the bit buffer come first.
    while (storedLeft_ > 0 && nbits_ >= 8 && out < limit) {
        *out++ = static_cast<uint8_t>(bits_);
        drop(8);
        --storedLeft_;
    }
    if (storedLeft_ > 0 && nbits_ == 0) {
        bits_ = 0;  // the copies of the bytes about to be taken straight from the input
        const size_t n = std::min({size_t{storedLeft_}, static_cast<size_t>(limit - out),
                                   static_cast<size_t>(inEnd_ - in_)});
        if (n > 0) std::memcpy(out, in_, n);
        out += n;
        in_ += n;
        storedLeft_ -= static_cast<uint32_t>(n);
    }
    out_ = static_cast<size_t>(out - buffer);
    if (storedLeft_ == 0) return Unit::BlockEnd;
    return out == limit ? Unit::OutputFull : Unit::NeedInput;
}

DeflateStream::Unit DeflateStream::codesFast() {
    uint8_t* const buffer = buffer_.get();
    uint8_t* out = buffer + out_;
    if (static_cast<size_t>(inEnd_ - in_) < 8 || kWindow + outputPerRun_ - out_ < kMatchRoom)
        return Unit::Done;
    uint8_t* const outSafe = buffer + kWindow + outputPerRun_ - kMatchRoom;
    const uint8_t* in = in_;
    const uint8_t* const inSafe = inEnd_ - 8;
    const uint8_t* const reach = buffer + reach_;
    const HuffEntry* const lit = lit_;
    const HuffEntry* const dist = dist_;
    uint64_t bits = bits_;
    unsigned nbits = nbits_;
    Unit result = Unit::Done;

    // Each turn starts with at least 56 bits: enough for the longest symbol, its extra
    // bits, and the distance after it (15 + 5 + 15 + 13).
    const auto refill = [&] {
        bits |= load64le(in) << nbits;
        in += (63 - nbits) >> 3;
        nbits |= 56;
    };
    const auto consume = [&](unsigned n) {
        bits >>= n;
        nbits -= n;
    };
    HuffEntry e = 0;
    bool fetched = false;  // e is the next symbol's entry already, and the bits are refilled
    while (fetched || (in <= inSafe && out <= outSafe)) {
        if (!fetched) {
            refill();
            e = lit[bits & lowBits(kLitBits)];
        }
        fetched = false;
        if (e & kHuffLiteral) {
            // Runs of literals are most of text: up to four of them (of at most 11 bits
            // each, codes of the first level) take one refill.
            for (int taken = 1;; ++taken) {
                consume(huffTake(e));
                *out++ = static_cast<uint8_t>(huffValue(e));
                if (taken == 4) break;
                e = lit[bits & lowBits(kLitBits)];
                if (!(e & kHuffLiteral)) break;
            }
            continue;
        }
        if (e & kHuffSubtable) {
            consume(huffTake(e));
            e = lit[huffValue(e) + (bits & lowBits(huffCodeBits(e)))];
            if (e & kHuffLiteral) {
                consume(huffTake(e));
                *out++ = static_cast<uint8_t>(huffValue(e));
                continue;
            }
        }
        if (e & (kHuffEndOfBlock | kHuffInvalid)) {
            consume(huffTake(e));
            result = (e & kHuffEndOfBlock) ? Unit::BlockEnd : Unit::Bad;
            break;
        }
        // A length and its extra bits in one take: the extra bits are those above the code's.
        const size_t length = huffValue(e) + ((bits & lowBits(huffTake(e))) >> huffCodeBits(e));
        consume(huffTake(e));

        HuffEntry d = dist[bits & lowBits(kDistBits)];
        if (d & kHuffSubtable) {
            consume(huffTake(d));
            d = dist[huffValue(d) + (bits & lowBits(huffCodeBits(d)))];
        }
        if (d & kHuffInvalid) {
            result = Unit::Bad;
            break;
        }
        const size_t distance = huffValue(d) + ((bits & lowBits(huffTake(d))) >> huffCodeBits(d));
        consume(huffTake(d));
        if (distance > static_cast<size_t>(out - reach)) {
            result = Unit::Bad;
            break;
        }

        const uint8_t* from = out - distance;
        uint8_t* const end = out + length;
        if (in <= inSafe && end <= outSafe) {
            // The next symbol's entry is fetched before the copy: the two overlap.
            refill();
            e = lit[bits & lowBits(kLitBits)];
            fetched = true;
        }
        if (distance >= 8) {
            // Word by word; a word never overlaps the bytes it is copied to, and the last
            // one may run past the match (the room is there, and it is written over next).
            // Two words go without a test: most matches are that short.
            std::memcpy(out, from, 8);
            std::memcpy(out + 8, from + 8, 8);
            if (length > 16) {
                out += 16;
                from += 16;
                do {
                    std::memcpy(out, from, 8);
                    out += 8;
                    from += 8;
                } while (out < end);
            }
        } else if (distance == 1) {
            std::memset(out, out[-1], length);
        } else {
            while (out < end) *out++ = *from++;
        }
        out = end;
    }
    in_ = in;
    bits_ = bits;
    nbits_ = nbits;
    out_ = static_cast<size_t>(out - buffer);
    return result;
}

DeflateStream::Unit DeflateStream::codeSlow() {
    fillBits(56);
    uint64_t bits = bits_;
    unsigned nbits = nbits_;
    const auto consume = [&](unsigned n) {
        bits >>= n;
        nbits -= n;
    };
    // Takes one code with its extra bits; false when the bits are not all there yet.
    const auto take = [&](const HuffEntry* table, unsigned firstBits, HuffEntry& e, size_t& value) {
        e = table[bits & lowBits(firstBits)];
        if (e & kHuffSubtable) {
            if (huffTake(e) > nbits) return false;
            consume(huffTake(e));
            e = table[huffValue(e) + (bits & lowBits(huffCodeBits(e)))];
        }
        if (huffTake(e) > nbits) return false;
        value = huffValue(e) + ((bits & lowBits(huffTake(e))) >> huffCodeBits(e));
        consume(huffTake(e));
        return true;
    };
    uint8_t* const buffer = buffer_.get();
    uint8_t* out = buffer + out_;
    uint8_t* const limit = buffer + kWindow + outputPerRun_;

    HuffEntry e;
    size_t length;
    if (!take(lit_, kLitBits, e, length)) return Unit::NeedInput;
    if (e & kHuffInvalid) return Unit::Bad;
    if (e & kHuffLiteral) {
        if (out == limit) return Unit::OutputFull;
        *out = static_cast<uint8_t>(length);
        ++out_;
    } else if (!(e & kHuffEndOfBlock)) {
        HuffEntry d;
        size_t distance;
        if (!take(dist_, kDistBits, d, distance)) return Unit::NeedInput;
        if (d & kHuffInvalid) return Unit::Bad;
        if (distance > out_ - reach_) return Unit::Bad;
        if (static_cast<size_t>(limit - out) < length) return Unit::OutputFull;
        const uint8_t* from = out - distance;
        for (size_t i = 0; i < length; ++i) out[i] = from[i];
        out_ += length;
    }
    bits_ = bits;
    nbits_ = nbits;
    return (e & kHuffEndOfBlock) ? Unit::BlockEnd : Unit::Done;
}

} // namespace upd
