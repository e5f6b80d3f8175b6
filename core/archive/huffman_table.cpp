#include "archive/huffman_table.h"

#include <array>

namespace upd {

namespace {

constexpr unsigned kMaxCodeBits = 15;

// Codes are defined first bit first, but the data is read from the low bit of each byte:
// tables are indexed by the code with its bits reversed.
unsigned reversed(unsigned code, unsigned bits) {
    unsigned r = 0;
    for (unsigned i = 0; i < bits; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

void fill(HuffEntry* table, unsigned index, unsigned step, unsigned size, HuffEntry e) {
    for (unsigned i = index; i < size; i += step) table[i] = e;
}

HuffEntry entry(unsigned value, unsigned codeBits, unsigned extra, uint32_t flags) {
    return static_cast<uint32_t>(value) << 16 | flags | codeBits << 8 | (codeBits + extra);
}

} // namespace

bool buildHuffTable(const uint8_t* lengths, unsigned count, const HuffMeaning* meanings,
                    unsigned firstBits, bool loneCodeAllowed, HuffEntry* table) {
    std::array<unsigned, kMaxCodeBits + 1> perLength{};
    for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;

    unsigned longest = kMaxCodeBits;
    while (longest > 0 && perLength[longest] == 0) --longest;
    const unsigned firstSize = 1u << firstBits;
    fill(table, 0, 1, firstSize, entry(0, 1, 0, kHuffInvalid));
    if (longest == 0) return true;

    // Kraft's sum: negative left over is more codes than the lengths allow, positive is an
    // incomplete code, which only a lone one-bit code may be.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - static_cast<int>(perLength[len]);
        if (left < 0) return false;
    }
    if (left > 0 && !(loneCodeAllowed && longest == 1)) return false;

    // Canonical codes: by length, then by symbol.
    std::array<unsigned, kMaxCodeBits + 2> nextCode{};
    for (unsigned len = 1, code = 0; len <= kMaxCodeBits; ++len) {
        code = (code + perLength[len - 1]) << 1;
        nextCode[len] = code;
    }

    // Symbols in code order, with their codes.
    std::array<uint16_t, 320> order{};
    std::array<uint16_t, 320> codes{};
    unsigned n = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
        for (unsigned s = 0; s < count; ++s)
            if (lengths[s] == len) {
                order[n] = static_cast<uint16_t>(s);
                codes[n] = static_cast<uint16_t>(nextCode[len]++);
                ++n;
            }

    unsigned nextFree = firstSize;
    unsigned i = 0;
    for (; i < n && lengths[order[i]] <= firstBits; ++i) {
        const unsigned len = lengths[order[i]];
        const HuffMeaning m = meanings[order[i]];
        fill(table, reversed(codes[i], len), 1u << len, firstSize, entry(m.value, len, m.extra, m.flags));
    }
    // Longer codes sharing their first `firstBits` bits are consecutive in code order; each
    // such group gets a second level as deep as its longest code needs.
    while (i < n) {
        const unsigned len0 = lengths[order[i]];
        const unsigned prefix = codes[i] >> (len0 - firstBits);
        unsigned end = i, deepest = len0;
        while (end < n && (unsigned{codes[end]} >> (lengths[order[end]] - firstBits)) == prefix) {
            if (lengths[order[end]] > deepest) deepest = lengths[order[end]];
            ++end;
        }
        const unsigned subBits = deepest - firstBits;
        const unsigned subSize = 1u << subBits;
        // The pointer takes the first level's bits; its code bits say how many index the second.
        table[reversed(prefix, firstBits)] = static_cast<uint32_t>(nextFree) << 16 | kHuffSubtable | subBits << 8 | firstBits;
        HuffEntry* sub = table + nextFree;
        for (; i < end; ++i) {
            const unsigned len = lengths[order[i]];
            const unsigned rest = len - firstBits;
            const HuffMeaning m = meanings[order[i]];
            fill(sub, reversed(codes[i], len) >> firstBits, 1u << rest, subSize, entry(m.value, rest, m.extra, m.flags));
        }
        nextFree += subSize;
    }
    return true;
}

} // namespace upd
