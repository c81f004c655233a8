// The codes that H.263 and the formats derived from it have in common.
#pragma once

#include "vdec/support/run_level.hpp"

namespace kpix {

// Every coefficient code of these sets takes one lookup.
inline constexpr int kTcoefBits = 12;

// H.263, Table 16; ISO/IEC 14496-2, Table B-17.
inline constexpr Code kInterTcoefCodes[] = {
    {0b10, 2, event(0, 0, 1)},
    {0b1111, 4, event(0, 0, 2)},
    {0b010101, 6, event(0, 0, 3)},
    {0b0010111, 7, event(0, 0, 4)},
    {0b00011111, 8, event(0, 0, 5)},
    {0b000100101, 9, event(0, 0, 6)},
    {0b000100100, 9, event(0, 0, 7)},
    {0b0000100001, 10, event(0, 0, 8)},
    {0b0000100000, 10, event(0, 0, 9)},
    {0b00000000111, 11, event(0, 0, 10)},
    {0b00000000110, 11, event(0, 0, 11)},
    {0b00000100000, 11, event(0, 0, 12)},
    {0b110, 3, event(0, 1, 1)},
    {0b010100, 6, event(0, 1, 2)},
    {0b00011110, 8, event(0, 1, 3)},
    {0b0000001111, 10, event(0, 1, 4)},
    {0b00000100001, 11, event(0, 1, 5)},
    {0b000001010000, 12, event(0, 1, 6)},
    {0b1110, 4, event(0, 2, 1)},
    {0b00011101, 8, event(0, 2, 2)},
    {0b0000001110, 10, event(0, 2, 3)},
    {0b000001010001, 12, event(0, 2, 4)},
    {0b01101, 5, event(0, 3, 1)},
    {0b000100011, 9, event(0, 3, 2)},
    {0b0000001101, 10, event(0, 3, 3)},
    {0b01100, 5, event(0, 4, 1)},
    {0b000100010, 9, event(0, 4, 2)},
    {0b000001010010, 12, event(0, 4, 3)},
    {0b01011, 5, event(0, 5, 1)},
    {0b0000001100, 10, event(0, 5, 2)},
    {0b000001010011, 12, event(0, 5, 3)},
    {0b010011, 6, event(0, 6, 1)},
    {0b0000001011, 10, event(0, 6, 2)},
    {0b000001010100, 12, event(0, 6, 3)},
    {0b010010, 6, event(0, 7, 1)},
    {0b0000001010, 10, event(0, 7, 2)},
    {0b010001, 6, event(0, 8, 1)},
    {0b0000001001, 10, event(0, 8, 2)},
    {0b010000, 6, event(0, 9, 1)},
    {0b0000001000, 10, event(0, 9, 2)},
    {0b0010110, 7, event(0, 10, 1)},
    {0b000001010101, 12, event(0, 10, 2)},
    {0b0010101, 7, event(0, 11, 1)},
    {0b0010100, 7, event(0, 12, 1)},
    {0b00011100, 8, event(0, 13, 1)},
    {0b00011011, 8, event(0, 14, 1)},
    {0b000100001, 9, event(0, 15, 1)},
    {0b000100000, 9, event(0, 16, 1)},
    {0b000011111, 9, event(0, 17, 1)},
    {0b000011110, 9, event(0, 18, 1)},
    {0b000011101, 9, event(0, 19, 1)},
    {0b000011100, 9, event(0, 20, 1)},
    {0b000011011, 9, event(0, 21, 1)},
    {0b000011010, 9, event(0, 22, 1)},
    {0b00000100010, 11, event(0, 23, 1)},
    {0b00000100011, 11, event(0, 24, 1)},
    {0b000001010110, 12, event(0, 25, 1)},
    {0b000001010111, 12, event(0, 26, 1)},
    {0b0111, 4, event(1, 0, 1)},
    {0b000011001, 9, event(1, 0, 2)},
    {0b00000000101, 11, event(1, 0, 3)},
    {0b001111, 6, event(1, 1, 1)},
    {0b00000000100, 11, event(1, 1, 2)},
    {0b001110, 6, event(1, 2, 1)},
    {0b001101, 6, event(1, 3, 1)},
    {0b001100, 6, event(1, 4, 1)},
    {0b0010011, 7, event(1, 5, 1)},
    {0b0010010, 7, event(1, 6, 1)},
    {0b0010001, 7, event(1, 7, 1)},
    {0b0010000, 7, event(1, 8, 1)},
    {0b00011010, 8, event(1, 9, 1)},
    {0b00011001, 8, event(1, 10, 1)},
    {0b00011000, 8, event(1, 11, 1)},
    {0b00010111, 8, event(1, 12, 1)},
    {0b00010110, 8, event(1, 13, 1)},
    {0b00010101, 8, event(1, 14, 1)},
    {0b00010100, 8, event(1, 15, 1)},
    {0b00010011, 8, event(1, 16, 1)},
    {0b000011000, 9, event(1, 17, 1)},
    {0b000010111, 9, event(1, 18, 1)},
    {0b000010110, 9, event(1, 19, 1)},
    {0b000010101, 9, event(1, 20, 1)},
    {0b000010100, 9, event(1, 21, 1)},
    {0b000010011, 9, event(1, 22, 1)},
    {0b000010010, 9, event(1, 23, 1)},
    {0b000010001, 9, event(1, 24, 1)},
    {0b0000000111, 10, event(1, 25, 1)},
    {0b0000000110, 10, event(1, 26, 1)},
    {0b0000000101, 10, event(1, 27, 1)},
    {0b0000000100, 10, event(1, 28, 1)},
    {0b00000100100, 11, event(1, 29, 1)},
    {0b00000100101, 11, event(1, 30, 1)},
    {0b00000100110, 11, event(1, 31, 1)},
    {0b00000100111, 11, event(1, 32, 1)},
    {0b000001011000, 12, event(1, 33, 1)},
    {0b000001011001, 12, event(1, 34, 1)},
    {0b000001011010, 12, event(1, 35, 1)},
    {0b000001011011, 12, event(1, 36, 1)},
    {0b000001011100, 12, event(1, 37, 1)},
    {0b000001011101, 12, event(1, 38, 1)},
    {0b000001011110, 12, event(1, 39, 1)},
    {0b000001011111, 12, event(1, 40, 1)},
    {0b0000011, 7, kEscapeEvent},
};

// ISO/IEC 14496-2, Table B-16.
inline constexpr Code kIntraTcoefCodes[] = {
    {0b10, 2, event(0, 0, 1)},
    {0b110, 3, event(0, 0, 2)},
    {0b1111, 4, event(0, 0, 3)},
    {0b01101, 5, event(0, 0, 4)},
    {0b01100, 5, event(0, 0, 5)},
    {0b010101, 6, event(0, 0, 6)},
    {0b010011, 6, event(0, 0, 7)},
    {0b010010, 6, event(0, 0, 8)},
    {0b0010111, 7, event(0, 0, 9)},
    {0b00011111, 8, event(0, 0, 10)},
    {0b00011110, 8, event(0, 0, 11)},
    {0b00011101, 8, event(0, 0, 12)},
    {0b000100101, 9, event(0, 0, 13)},
    {0b000100100, 9, event(0, 0, 14)},
    {0b000100011, 9, event(0, 0, 15)},
    {0b000100001, 9, event(0, 0, 16)},
    {0b0000100001, 10, event(0, 0, 17)},
    {0b0000100000, 10, event(0, 0, 18)},
    {0b0000001111, 10, event(0, 0, 19)},
    {0b0000001110, 10, event(0, 0, 20)},
    {0b00000000111, 11, event(0, 0, 21)},
    {0b00000000110, 11, event(0, 0, 22)},
    {0b00000100000, 11, event(0, 0, 23)},
    {0b00000100001, 11, event(0, 0, 24)},
    {0b000001010000, 12, event(0, 0, 25)},
    {0b000001010001, 12, event(0, 0, 26)},
    {0b000001010010, 12, event(0, 0, 27)},
    {0b1110, 4, event(0, 1, 1)},
    {0b010100, 6, event(0, 1, 2)},
    {0b0010110, 7, event(0, 1, 3)},
    {0b00011100, 8, event(0, 1, 4)},
    {0b000100000, 9, event(0, 1, 5)},
    {0b000011111, 9, event(0, 1, 6)},
    {0b0000001101, 10, event(0, 1, 7)},
    {0b00000100010, 11, event(0, 1, 8)},
    {0b000001010011, 12, event(0, 1, 9)},
    {0b000001010101, 12, event(0, 1, 10)},
    {0b01011, 5, event(0, 2, 1)},
    {0b0010101, 7, event(0, 2, 2)},
    {0b000011110, 9, event(0, 2, 3)},
    {0b0000001100, 10, event(0, 2, 4)},
    {0b000001010110, 12, event(0, 2, 5)},
    {0b010001, 6, event(0, 3, 1)},
    {0b00011011, 8, event(0, 3, 2)},
    {0b000011101, 9, event(0, 3, 3)},
    {0b0000001011, 10, event(0, 3, 4)},
    {0b010000, 6, event(0, 4, 1)},
    {0b000100010, 9, event(0, 4, 2)},
    {0b0000001010, 10, event(0, 4, 3)},
    {0b001101, 6, event(0, 5, 1)},
    {0b000011100, 9, event(0, 5, 2)},
    {0b0000001000, 10, event(0, 5, 3)},
    {0b0010010, 7, event(0, 6, 1)},
    {0b000011011, 9, event(0, 6, 2)},
    {0b000001010100, 12, event(0, 6, 3)},
    {0b0010100, 7, event(0, 7, 1)},
    {0b000011010, 9, event(0, 7, 2)},
    {0b000001010111, 12, event(0, 7, 3)},
    {0b00011001, 8, event(0, 8, 1)},
    {0b0000001001, 10, event(0, 8, 2)},
    {0b00011000, 8, event(0, 9, 1)},
    {0b00000100011, 11, event(0, 9, 2)},
    {0b00010111, 8, event(0, 10, 1)},
    {0b000011001, 9, event(0, 11, 1)},
    {0b000011000, 9, event(0, 12, 1)},
    {0b0000000111, 10, event(0, 13, 1)},
    {0b000001011000, 12, event(0, 14, 1)},
    {0b0111, 4, event(1, 0, 1)},
    {0b001100, 6, event(1, 0, 2)},
    {0b00010110, 8, event(1, 0, 3)},
    {0b000010111, 9, event(1, 0, 4)},
    {0b0000000110, 10, event(1, 0, 5)},
    {0b00000000101, 11, event(1, 0, 6)},
    {0b00000000100, 11, event(1, 0, 7)},
    {0b000001011001, 12, event(1, 0, 8)},
    {0b001111, 6, event(1, 1, 1)},
    {0b000010110, 9, event(1, 1, 2)},
    {0b0000000101, 10, event(1, 1, 3)},
    {0b001110, 6, event(1, 2, 1)},
    {0b0000000100, 10, event(1, 2, 2)},
    {0b0010001, 7, event(1, 3, 1)},
    {0b00000100100, 11, event(1, 3, 2)},
    {0b0010000, 7, event(1, 4, 1)},
    {0b00000100101, 11, event(1, 4, 2)},
    {0b0010011, 7, event(1, 5, 1)},
    {0b000001011010, 12, event(1, 5, 2)},
    {0b00010101, 8, event(1, 6, 1)},
    {0b000001011011, 12, event(1, 6, 2)},
    {0b00010100, 8, event(1, 7, 1)},
    {0b00010011, 8, event(1, 8, 1)},
    {0b00011010, 8, event(1, 9, 1)},
    {0b000010101, 9, event(1, 10, 1)},
    {0b000010100, 9, event(1, 11, 1)},
    {0b000010011, 9, event(1, 12, 1)},
    {0b000010010, 9, event(1, 13, 1)},
    {0b000010001, 9, event(1, 14, 1)},
    {0b00000100110, 11, event(1, 15, 1)},
    {0b00000100111, 11, event(1, 16, 1)},
    {0b000001011100, 12, event(1, 17, 1)},
    {0b000001011101, 12, event(1, 18, 1)},
    {0b000001011110, 12, event(1, 19, 1)},
    {0b000001011111, 12, event(1, 20, 1)},
    {0b0000011, 7, kEscapeEvent},
};

// H.263, Table 7; ISO/IEC 14496-2, Table B-6. The two low bits of a value are the chroma pattern.
inline constexpr int kMcbpcChroma = 3;
// A flag within the MCBPC value, set in 4 to 7. The value 6, for example, has this bit and the
// chroma pattern 6 & 3 = 2, so a DQUANT field follows and only the Cb block is coded.
inline constexpr int kMcbpcChangesQuantiser = 4;
// Lies outside the values 0 to 7 of real macroblocks. Its two low bits and the quantiser flag are
// all 0, so it would pass for a macroblock without coded chroma if it were not sorted out before
// the bits are tested.
inline constexpr int kMcbpcStuffing = 8;
// No code is the beginning of another, so the order of the entries does not matter. Stuffing is
// the only code longer than six bits, and nine bits of zeros match no entry.
inline constexpr Code kIntraMcbpcCodes[] = {
    {0b1, 1, 0},      {0b001, 3, 1},    {0b010, 3, 2},
    {0b011, 3, 3},    {0b0001, 4, 4},   {0b000001, 6, 5},
    {0b000010, 6, 6}, {0b000011, 6, 7}, {0b000000001, 9, kMcbpcStuffing},
};

// The luma pattern of an intra macroblock. H.263, 5.3.5; ISO/IEC 14496-2, Table B-8.
inline constexpr Code kCbpyCodes[] = {
    {0b0011, 4, 0},   {0b00101, 5, 1}, {0b00100, 5, 2}, {0b1001, 4, 3},   {0b00011, 5, 4}, {0b0111, 4, 5},
    {0b000010, 6, 6}, {0b1011, 4, 7},  {0b00010, 5, 8}, {0b000011, 6, 9}, {0b0101, 4, 10}, {0b1010, 4, 11},
    {0b0100, 4, 12},  {0b1000, 4, 13}, {0b0110, 4, 14}, {0b11, 2, 15},
};

// The macroblock types of intra pictures.
inline constexpr int kIntraType = 3;
// A macroblock type number, not a flag: it equals kMcbpcChangesQuantiser only by value. The one is
// compared with a type, the other is masked out of an MCBPC value.
inline constexpr int kIntraQType = 4;

// The MCBPC behind any stuffing, or kNoCode.
template <class Bits>
[[gnu::always_inline]] inline int read_intra_mcbpc(Bits& bits) {
  // Stuffing may be repeated any number of times, and each round consumes its nine bits.
  for (;;) {
    const int mcbpc = kCodeTable<kIntraMcbpcCodes, 6>.read(bits);
    // A failed lookup also leaves the loop here, so the caller must test for kNoCode before it
    // takes the chroma pattern or the quantiser flag out of the result.
    if (mcbpc != kMcbpcStuffing) return mcbpc;
  }
}

// The value has one bit for each luma block, the highest for block 0. Shifted left by two and
// joined with the two chroma bits of MCBPC, it is a pattern in the order of pattern_bit: a CBPY of
// 8 becomes 32, which is pattern_bit(0). The caller must rule out kNoCode before it shifts.
template <class Bits>
[[gnu::always_inline]] inline int read_cbpy(Bits& bits) {
  // The longest codes have six bits. Of the six-bit values, only 000000 and 000001 begin no code
  // and give kNoCode.
  return kCodeTable<kCbpyCodes, 6>.read(bits);
}

// The quantiser after a DQUANT field. H.263, Table 12.
template <class Bits>
[[gnu::always_inline]] inline int read_dquant(Bits& bits, int quantiser) {
  // Indexed by the two bits as they are read: 00 lowers the quantiser by 1, 01 lowers it by 2, 10
  // raises it by 1 and 11 raises it by 2.
  static constexpr int8_t kChanges[] = {-1, -2, 1, 2};
  // The sum can leave the legal range at either end: 30 with the bits 11 gives 32 and is held at
  // 31, while 1 with the bits 01 gives -1 and is held at 1. The result therefore stays within 1 to
  // 31, which LevelScale::h263 and dc_scaler can take.
  return std::clamp(quantiser + kChanges[bits.read(2)], kMinQuantiser, kMaxQuantiser);
}

// The level of an INTRADC field. H.263, Table 15.
[[gnu::always_inline]] inline int read_intra_dc(BitReader& bits) {
  // The level is unsigned, unlike the AC levels, so the eight bits are not sign-extended.
  const int code = static_cast<int>(bits.read(8));
  // 255 stands in the stream for the level 128, and every other code is its own level. The codes 0
  // and 128 are passed on too, so a result of 128 does not tell which of the two codes was read.
  return code == 255 ? 128 : code;
}

// What follows the escape code in baseline H.263.
[[gnu::always_inline]] inline RunLevel read_fixed_escape(BitReader& bits) {
  // Fifteen bits, from the top: one for the last coefficient, six for the run and eight for the
  // level. They are read at once and then taken apart.
  const uint32_t fields = bits.read(15);
  // The cast to int8_t gives the level its sign. The bits 1 000101 11111101, for example, are the
  // last coefficient, a run of 5 and a level of -3. Nothing is refused here: the run can be as
  // high as 63 and the level can be 0 or -128, so the caller must check that the run stays inside
  // the block.
  return {fields >> 14 != 0, static_cast<int>(fields >> 8 & 63), static_cast<int8_t>(fields)};
}

// Skips a PEI or similar field: spare bytes, each behind a 1.
inline void skip_spare_bytes(BitReader& bits) {
  while (bits.flag()) bits.skip(8);
}

// Sixteen zeros and a 1, which is why a peek at the whole code compares equal to 1.
inline constexpr int kGobStartCodeBits = 17;

// Moves behind a GOB start code that comes next, or behind zeros that fill the byte. H.263, 5.2.1.
inline bool skip_gob_start_code(BitReader& bits) {
  // The number of bits up to the next byte boundary, 0 to 7. The position is unsigned, so its
  // negation wraps modulo a power of two that 8 divides, and the remainder is right: position 13
  // gives 3, and position 16 gives 0.
  const int padding = static_cast<int>(-bits.position() % 8);
  // The code is tried at the current position first, then behind the padding. At position 13 the
  // second length is 20, and the code itself then takes bits 16 to 32. On a byte boundary both
  // lengths are 17, and the second try merely repeats the first.
  for (const int length : {kGobStartCodeBits, kGobStartCodeBits + padding}) {
    // Equality with 1 tests the padding together with the code, since every bit before the final 1
    // must be 0. Padding that holds a 1 is therefore no match.
    if (bits.peek(length) != 1) continue;
    // Leaves the reader just behind the final 1, where the rest of the GOB header begins.
    bits.skip(length);
    return true;
  }
  // Without a match nothing has been skipped, so the caller can go on with a macroblock at the
  // same position.
  return false;
}

}  // namespace kpix
