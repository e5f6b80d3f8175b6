// Decoding tables for the prefix codes of deflate data: one look-up of the next bits gives
// the symbol's meaning and its code length; codes longer than the first level go on in a
// second-level table the first entry points to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upd {

// One entry, packed in 32 bits so that one load gives all of it:
//   bits 0-7    the bits to take: the code's (at this level), and a length's or distance's
//               extra bits after it
//   bits 8-11   the code's own bits (the extra bits start there), or for a pointer to a
//               second level, the bits that index it
//   bits 12-15  flags below
//   bits 16-31  literal byte, base of a length or distance, symbol, or second level's start
using HuffEntry = uint32_t;

inline constexpr uint32_t kHuffInvalid = 0x1000;    // a code no valid data holds
inline constexpr uint32_t kHuffEndOfBlock = 0x2000;
inline constexpr uint32_t kHuffSubtable = 0x4000;
inline constexpr uint32_t kHuffLiteral = 0x8000;

constexpr unsigned huffTake(HuffEntry e) { return e & 0xff; }
constexpr unsigned huffCodeBits(HuffEntry e) { return (e >> 8) & 0xf; }
constexpr unsigned huffValue(HuffEntry e) { return e >> 16; }

// What each symbol of an alphabet stands for: its value, extra bits and flags.
struct HuffMeaning {
    uint16_t value;
    uint8_t extra;
    uint16_t flags;
};

// Entries a table can need: the first level, and at most one second level (of at most
// 2^(15 - firstBits) entries) per symbol whose code is longer than the first level.
constexpr size_t huffTableCapacity(unsigned firstBits, unsigned symbols) {
    return (size_t{1} << firstBits) + size_t{symbols} * (size_t{1} << (15 - firstBits));
}

// Builds the table for the code lengths lengths[0..count) (0: symbol unused) into `table`,
// which holds huffTableCapacity(firstBits, count) entries. False for lengths that describe
// no usable code: more codes than the lengths allow, or fewer, except for a lone code of
// one bit when `loneCodeAllowed` (a data stream may use a single distance). Lengths that
// are all zero build a table of invalid entries only, for data that never uses the code.
bool buildHuffTable(const uint8_t* lengths, unsigned count, const HuffMeaning* meanings,
                    unsigned firstBits, bool loneCodeAllowed, HuffEntry* table);

} // namespace upd
