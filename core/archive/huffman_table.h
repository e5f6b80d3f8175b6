// Decoding tables for the prefix codes of deflate data: one look-up of the next bits gives
// the symbol's meaning and its code length; codes longer than the first level go on in a
// second-level table the first entry points to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upd {

struct HuffEntry {
    uint16_t value;  // literal byte, base of a length or distance, or a second-level table's start
    uint8_t length;  // bits of the code that this level of the table accounts for
    uint8_t tag;     // extra bits of a length or distance (0..13), or one of the tags below
};

inline constexpr uint8_t kHuffLiteral = 32;
inline constexpr uint8_t kHuffEndOfBlock = 33;
inline constexpr uint8_t kHuffInvalid = 34;   // a code no valid data holds
inline constexpr uint8_t kHuffSubtable = 64;  // + the bits that index the second level

// What each symbol of an alphabet stands for.
struct HuffMeaning {
    uint16_t value;
    uint8_t tag;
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
