// Raw deflate data decoded as it arrives, in pieces of any size, into an output buffer that
// keeps the last 32 KiB before each run as the window matches reach back into. zlib's
// inflate does the same job; this one decodes about twice as fast (a 64-bit bit buffer
// refilled a word at a time, one table look-up for most symbols, matches copied a word at
// a time), and inflating is most of the work on an archive of large text entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/huffman_table.h"

namespace upd {

class DeflateStream {
public:
    static constexpr size_t kWindow = 32768;
    // Bits that the first level of each table is indexed by.
    static constexpr unsigned kLitBits = 11;
    static constexpr unsigned kDistBits = 8;
    static constexpr unsigned kLengthCodeBits = 7;

    enum class Status {
        OutputFull,  // the run's output is full; more may follow from the same input
        NeedInput,   // the input is used up before the data's end (kept for the next piece)
        Ended,       // the final block is complete; input after it is ignored
        BadData,     // the data is not valid deflate data
    };
    struct Run {
        const uint8_t* data;
        size_t size;
        Status status;
    };

    explicit DeflateStream(size_t outputPerRun);
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // Ready for a new stream, with no window.
    void reset();
    // The next piece of input. It must stay in place until a run returns NeedInput (the
    // bytes of a code cut by the piece's end are then kept here) or the stream is reset.
    void feed(const uint8_t* in, size_t n);
    // Decodes up to outputPerRun bytes; the output stays valid until the next call.
    Run run();

private:
    enum class Block { Header, Stored, Codes, Done };
    enum class Unit { Done, NeedInput, OutputFull, Bad, BlockEnd };

    Status decode();
    Unit header();
    Unit dynamicTables();
    Unit stored();
    Unit codesFast();
    Unit codeSlow();
    bool moveToPiece();
    void keepRest();

    void fillBits(unsigned want) {
        while (nbits_ < want && in_ < inEnd_) {
            bits_ |= uint64_t{*in_++} << nbits_;
            nbits_ += 8;
        }
    }
    void drop(unsigned n) {
        bits_ >>= n;
        nbits_ -= n;
    }

    const size_t outputPerRun_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t out_ = kWindow;   // where the next byte goes
    size_t reach_ = kWindow; // the oldest byte a match may copy

    // Input: the caller's piece, or the bytes kept from the last piece followed by the
    // start of the new one, until decoding is past the kept bytes.
    const uint8_t* in_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    bool staged_ = false;
    size_t keptLen_ = 0;
    const uint8_t* piece_ = nullptr;
    const uint8_t* pieceEnd_ = nullptr;
    static constexpr size_t kKeptMax = 1024;  // a dynamic block's header is at most 563 bytes
    static constexpr size_t kStage = kKeptMax + 4096;
    uint8_t stage_[kStage];

    uint64_t bits_ = 0;   // bits read but not yet used, the next one lowest
    unsigned nbits_ = 0;  // above them, bits_ may hold copies of the next input bytes' bits

    Block block_ = Block::Header;
    bool last_ = false;
    uint32_t storedLeft_ = 0;
    const HuffEntry* lit_ = nullptr;
    const HuffEntry* dist_ = nullptr;

    HuffEntry litTable_[huffTableCapacity(kLitBits, 288)];
    HuffEntry distTable_[huffTableCapacity(kDistBits, 32)];
    HuffEntry lenCodeTable_[huffTableCapacity(kLengthCodeBits, 19)];
};

} // namespace upd
