// Intra macroblocks and their blocks. ISO/IEC 14496-2, 6.2.6 to 6.2.8 and 7.4.1.
#include "vdec/mpeg4/decoder.hpp"
#include "vdec/support/macroblock_codes.hpp"

namespace kpix::mpeg4 {
namespace {

// Tables B-13 and B-14.
constexpr Code kLumaDcSizes[] = {
    {0b011, 3, 0},           {0b11, 2, 1},       {0b10, 2, 2},         {0b010, 3, 3},
    {0b001, 3, 4},           {0b0001, 4, 5},     {0b00001, 5, 6},      {0b000001, 6, 7},
    {0b0000001, 7, 8},       {0b00000001, 8, 9}, {0b000000001, 9, 10}, {0b0000000001, 10, 11},
    {0b00000000001, 11, 12},
};
// Each row is a code, its length and the size it stands for, which is the number of bits in the
// differential behind it. The two tables differ from the start: size 0 is 11 here and 011 for
// luma.
constexpr Code kChromaDcSizes[] = {
    {0b11, 2, 0},
    {0b10, 2, 1},
    {0b01, 2, 2},
    {0b001, 3, 3},
    {0b0001, 4, 4},
    {0b00001, 5, 5},
    {0b000001, 6, 6},
    {0b0000001, 7, 7},
    {0b00000001, 8, 8},
    {0b000000001, 9, 9},
    {0b0000000001, 10, 10},
    {0b00000000001, 11, 11},
    {0b000000000001, 12, 12},
};

// Table B-23.
constexpr Code kReversibleCodes[] = {
    {0b110, 3, event(0, 0, 1)},
    {0b111, 3, event(0, 0, 2)},
    {0b1010, 4, event(0, 0, 3)},
    {0b01001, 5, event(0, 0, 4)},
    {0b010100, 6, event(0, 0, 5)},
    {0b010101, 6, event(0, 0, 6)},
    {0b0110100, 7, event(0, 0, 7)},
    {0b01110100, 8, event(0, 0, 8)},
    {0b01110101, 8, event(0, 0, 9)},
    {0b011011101, 9, event(0, 0, 10)},
    {0b011101100, 9, event(0, 0, 11)},
    {0b0111101100, 10, event(0, 0, 12)},
    {0b0111101101, 10, event(0, 0, 13)},
    {0b0111110100, 10, event(0, 0, 14)},
    {0b01111101100, 11, event(0, 0, 15)},
    {0b01111101101, 11, event(0, 0, 16)},
    {0b01111110100, 11, event(0, 0, 17)},
    {0b011101111101, 12, event(0, 0, 18)},
    {0b011110111100, 12, event(0, 0, 19)},
    {0b0111110111101, 13, event(0, 0, 20)},
    {0b0111111011100, 13, event(0, 0, 21)},
    {0b011110111101, 12, event(0, 0, 22)},
    {0b0111111011101, 13, event(0, 0, 23)},
    {0b01111110111101, 14, event(0, 0, 24)},
    {0b01111111011100, 14, event(0, 0, 25)},
    {0b01111111011101, 14, event(0, 0, 26)},
    {0b001111111111100, 15, event(0, 0, 27)},
    {0b0001, 4, event(0, 1, 1)},
    {0b01000, 5, event(0, 1, 2)},
    {0b0101101, 7, event(0, 1, 3)},
    {0b01101100, 8, event(0, 1, 4)},
    {0b01101101, 8, event(0, 1, 5)},
    {0b011011100, 9, event(0, 1, 6)},
    {0b0111011101, 10, event(0, 1, 7)},
    {0b01111011100, 11, event(0, 1, 8)},
    {0b01111011101, 11, event(0, 1, 9)},
    {0b011101111100, 12, event(0, 1, 10)},
    {0b0111110111100, 13, event(0, 1, 11)},
    {0b01111101111101, 14, event(0, 1, 12)},
    {0b01111110111100, 14, event(0, 1, 13)},
    {0b00100, 5, event(0, 2, 1)},
    {0b0101100, 7, event(0, 2, 2)},
    {0b010111100, 9, event(0, 2, 3)},
    {0b0111011100, 10, event(0, 2, 4)},
    {0b01110111100, 11, event(0, 2, 5)},
    {0b01110111101, 11, event(0, 2, 6)},
    {0b0111011111101, 13, event(0, 2, 7)},
    {0b0111101111100, 13, event(0, 2, 8)},
    {0b0111101111101, 13, event(0, 2, 9)},
    {0b01111011111101, 14, event(0, 2, 10)},
    {0b01111101111100, 14, event(0, 2, 11)},
    {0b00101, 5, event(0, 3, 1)},
    {0b01011100, 8, event(0, 3, 2)},
    {0b010111101, 9, event(0, 3, 3)},
    {0b01101111101, 11, event(0, 3, 4)},
    {0b011011111100, 12, event(0, 3, 5)},
    {0b0111011111100, 13, event(0, 3, 6)},
    {0b01110111111101, 14, event(0, 3, 7)},
    {0b01111011111100, 14, event(0, 3, 8)},
    {0b001111111111101, 15, event(0, 3, 9)},
    {0b001100, 6, event(0, 4, 1)},
    {0b01011101, 8, event(0, 4, 2)},
    {0b0110111101, 10, event(0, 4, 3)},
    {0b001111111101, 12, event(0, 4, 4)},
    {0b011011111101, 12, event(0, 4, 5)},
    {0b01101111111101, 14, event(0, 4, 6)},
    {0b001101, 6, event(0, 5, 1)},
    {0b001111101, 9, event(0, 5, 2)},
    {0b01011111100, 11, event(0, 5, 3)},
    {0b010111111100, 12, event(0, 5, 4)},
    {0b01101111111100, 14, event(0, 5, 5)},
    {0b01110111111100, 14, event(0, 5, 6)},
    {0b0011100, 7, event(0, 6, 1)},
    {0b0101111100, 10, event(0, 6, 2)},
    {0b01011111101, 11, event(0, 6, 3)},
    {0b010111111101, 12, event(0, 6, 4)},
    {0b010111111111100, 15, event(0, 6, 5)},
    {0b0011101, 7, event(0, 7, 1)},
    {0b0101111101, 10, event(0, 7, 2)},
    {0b01101111100, 11, event(0, 7, 3)},
    {0b0110111111101, 13, event(0, 7, 4)},
    {0b010111111111101, 15, event(0, 7, 5)},
    {0b00111100, 8, event(0, 8, 1)},
    {0b0110111100, 10, event(0, 8, 2)},
    {0b0101111111101, 13, event(0, 8, 3)},
    {0b01011111111101, 14, event(0, 8, 4)},
    {0b00111101, 8, event(0, 9, 1)},
    {0b00111111101, 11, event(0, 9, 2)},
    {0b0110111111100, 13, event(0, 9, 3)},
    {0b011011111111100, 15, event(0, 9, 4)},
    {0b001111100, 9, event(0, 10, 1)},
    {0b001111111100, 12, event(0, 10, 2)},
    {0b0011111100, 10, event(0, 11, 1)},
    {0b0101111111100, 13, event(0, 11, 2)},
    {0b0011111101, 10, event(0, 12, 1)},
    {0b011011111111101, 15, event(0, 12, 2)},
    {0b00111111100, 11, event(0, 13, 1)},
    {0b0011111111100, 13, event(0, 14, 1)},
    {0b0011111111101, 13, event(0, 15, 1)},
    {0b00111111111100, 14, event(0, 16, 1)},
    {0b00111111111101, 14, event(0, 17, 1)},
    {0b01011111111100, 14, event(0, 18, 1)},
    {0b011101111111100, 15, event(0, 19, 1)},
    {0b1011, 4, event(1, 0, 1)},
    {0b01111000, 8, event(1, 0, 2)},
    {0b01111110101, 11, event(1, 0, 3)},
    {0b0111111101100, 13, event(1, 0, 4)},
    {0b01111111101100, 14, event(1, 0, 5)},
    {0b10010, 5, event(1, 1, 1)},
    {0b011101101, 9, event(1, 1, 2)},
    {0b011111011100, 12, event(1, 1, 3)},
    {0b01111111101101, 14, event(1, 1, 4)},
    {0b011101111111101, 15, event(1, 1, 5)},
    {0b10011, 5, event(1, 2, 1)},
    {0b01111111000, 11, event(1, 2, 2)},
    {0b011110111111100, 15, event(1, 2, 3)},
    {0b011000, 6, event(1, 3, 1)},
    {0b011111011101, 12, event(1, 3, 2)},
    {0b011001, 6, event(1, 4, 1)},
    {0b011111101100, 12, event(1, 4, 2)},
    {0b100010, 6, event(1, 5, 1)},
    {0b0111111101101, 13, event(1, 5, 2)},
    {0b100011, 6, event(1, 6, 1)},
    {0b0111111110100, 13, event(1, 6, 2)},
    {0b0110101, 7, event(1, 7, 1)},
    {0b0111111110101, 13, event(1, 7, 2)},
    {0b0111000, 7, event(1, 8, 1)},
    {0b0111111111000, 13, event(1, 8, 2)},
    {0b0111001, 7, event(1, 9, 1)},
    {0b0111111111001, 13, event(1, 9, 2)},
    {0b1000010, 7, event(1, 10, 1)},
    {0b01111111110100, 14, event(1, 10, 2)},
    {0b1000011, 7, event(1, 11, 1)},
    {0b01111111110101, 14, event(1, 11, 2)},
    {0b01111001, 8, event(1, 12, 1)},
    {0b01111111111000, 14, event(1, 12, 2)},
    {0b10000010, 8, event(1, 13, 1)},
    {0b011110111111101, 15, event(1, 13, 2)},
    {0b10000011, 8, event(1, 14, 1)},
    {0b011110100, 9, event(1, 15, 1)},
    {0b011110101, 9, event(1, 16, 1)},
    {0b011111000, 9, event(1, 17, 1)},
    {0b011111001, 9, event(1, 18, 1)},
    {0b100000010, 9, event(1, 19, 1)},
    {0b100000011, 9, event(1, 20, 1)},
    {0b0111110101, 10, event(1, 21, 1)},
    {0b0111111000, 10, event(1, 22, 1)},
    {0b0111111001, 10, event(1, 23, 1)},
    {0b1000000010, 10, event(1, 24, 1)},
    {0b1000000011, 10, event(1, 25, 1)},
    {0b01111111001, 11, event(1, 26, 1)},
    {0b10000000010, 11, event(1, 27, 1)},
    {0b10000000011, 11, event(1, 28, 1)},
    {0b011111101101, 12, event(1, 29, 1)},
    {0b011111110100, 12, event(1, 30, 1)},
    {0b011111110101, 12, event(1, 31, 1)},
    {0b011111111000, 12, event(1, 32, 1)},
    {0b011111111001, 12, event(1, 33, 1)},
    {0b100000000010, 12, event(1, 34, 1)},
    {0b100000000011, 12, event(1, 35, 1)},
    {0b1000000000010, 13, event(1, 36, 1)},
    {0b1000000000011, 13, event(1, 37, 1)},
    {0b01111111111001, 14, event(1, 38, 1)},
    {0b10000000000010, 14, event(1, 39, 1)},
    {0b10000000000011, 14, event(1, 40, 1)},
    {0b011111011111100, 15, event(1, 41, 1)},
    {0b011111011111101, 15, event(1, 42, 1)},
    {0b011111101111100, 15, event(1, 43, 1)},
    {0b011111101111101, 15, event(1, 44, 1)},
    {0b0000, 4, kEscapeEvent},
};

// By intra_dc_vlc_thr: the quantiser from which the DC has no code of its own. Table 6-21.
constexpr uint8_t kDcCodeLimits[] = {32, 13, 15, 17, 19, 21, 23, 0};

constexpr auto& kIntraCodes = kCodeTable<kIntraTcoefCodes, kTcoefBits>;
// Worked out from the code table itself: the largest level that has a code for each last and run,
// and the largest run for each last and level. read_escape adds them to what it reads.
constexpr EscapeLimits kEscapeLimits(kIntraTcoefCodes);

// Ends the first partition of a packet. The packet header does not say how many macroblocks
// follow, so read_partitions goes on until these bits come next.
constexpr uint32_t kDcMarker = 0x6B001;
constexpr int kDcMarkerBits = 19;
constexpr int kMcbpcStuffingBits = 9;

// 7.4.1.3.
[[gnu::always_inline]] inline Escaped read_escape(uint64_t bits) {
  constexpr int kFixedLength = 2 + 1 + 6 + 1 + 12 + 1;  // last, run, a marker, the level and a marker
  // Two ones announce fields of fixed length. With the window's top bit as bit 63, last is bit 61,
  // the run bits 60 to 55 and the level bits 53 to 42. Shifting left by 10 puts the level's sign
  // on top, and the signed shift back by 52 extends it: 0xFFE becomes -2.
  if (bits >> 62 == 3) {
    return {{(bits >> 61 & 1) != 0, static_cast<int>(bits >> 55 & 63),
             static_cast<int>(static_cast<int64_t>(bits << 10) >> 52)},
            kFixedLength};
  }
  // The other two kinds hold an ordinary code with its sign. A single 0 in front means a level
  // beyond the table's, and 10 means a run beyond it.
  const bool longer_run = bits >> 63;
  const int kind_bits = 1 + longer_run;
  const auto [value, length] = kIntraCodes.match(static_cast<uint32_t>(bits << kind_bits >> 32));
  if (value <= 0) return {kBadRunLevel, 0};
  RunLevel found = RunLevel::of(value);
  if (longer_run) {
    // The 1 is added because the largest run itself has a code: with a maximum of 14, a coded run
    // of 0 stands for 15.
    found.run += kEscapeLimits.max_run[found.last][found.level] + 1;
  } else {
    // Still a magnitude here, so the sum must come before the sign is applied. With a maximum of
    // 27, a coded level of 3 stands for 30.
    found.level += kEscapeLimits.max_level[found.last][found.run];
  }
  // The sign bit follows the code. The signed shift makes it 0 or -1, and the next line then keeps
  // or negates the level: 5 ^ -1 is -6, and -6 + 1 is -5.
  const int sign = static_cast<int>(static_cast<int64_t>(bits << (kind_bits + length)) >> 63);
  found.level = (found.level ^ sign) - sign;
  // The length covers the kind bits, the code and the sign, but not the escape code that led here.
  return {found, kind_bits + length + 1};
}

RunLevel read_reversible_escape(BitReader& bits) {
  const uint32_t fields = bits.read(9);  // a 1, last, run and a marker
  const int magnitude = static_cast<int>(bits.read(11));
  bits.skip(1);
  // The last five bits are the escape code 0000 once more and then the sign, so any value but 0 is
  // taken as a minus. The fields 1 0 000011 1 give last 0 and run 3.
  return {(fields >> 7 & 1) != 0, static_cast<int>(fields >> 1 & 63), bits.read(5) ? -magnitude : magnitude};
}

// The position behind a block's last level, or -1, and the window behind it, as read_event_pairs leaves it.
struct LevelsRead {
  int end;
  uint64_t window;
};

// The window goes in and comes back by value, so the caller can keep its own in a register
// although this call is not inlined.
[[gnu::noinline]] LevelsRead read_levels_from(BitReader& bits, uint64_t window, const Scan& scan, int first,
                                              int16_t* block) {
  const int end = read_event_pairs<kIntraTcoefCodes>(bits, window, scan, first, block, read_escape);
  return {end, window};
}

// For a caller without a window of its own. It has the signature of read_reversible_levels, so
// that read_partitioned_macroblock can choose between the two once per macroblock.
int read_levels(BitReader& bits, const Scan& scan, int first, int16_t* block) {
  return read_levels_from(bits, bits.window(), scan, first, block).end;
}

[[gnu::noinline]] int read_reversible_levels(BitReader& bits, const Scan& scan, int first, int16_t* block) {
  return read_coefficients(bits, kCodeTable<kReversibleCodes, 8>, {}, scan, first, block,
                           read_reversible_escape);
}

// Reads the bits of a window held in a register, and moves `bits` along with it.
class WindowBits : public BitFields<WindowBits> {
 public:
  // Nothing here loads new bits: whatever is read through this object must already be in the
  // window. The assertion on kLongestMacroblockFields below covers the use in read_macroblock.
  WindowBits(BitReader& bits, uint64_t window) : bits_(bits), window_(window) {}

  // Shifting in two steps keeps a count of 0 defined, where a single shift would be by 64. For 5
  // bits the steps are 1 and 58.
  uint32_t peek(int count) const { return static_cast<uint32_t>(window_ >> 1 >> (63 - count)); }
  void skip(int count) {
    window_ <<= count;
    // The reader has to follow each step, because later loads of a window start from its position.
    bits_.skip(count);
  }
  uint64_t window() const { return window_; }

 private:
  BitReader& bits_;
  uint64_t window_;
};

// The longest size code, the largest size and a marker.
constexpr int kLongestDcDifferential = 12 + 12 + 1;

// `window` holds the next kLongestDcDifferential bits of `bits` at least, and is left behind the
// differential.
[[gnu::always_inline]] inline bool read_dc_differential(BitReader& bits, uint64_t& window, int block,
                                                        int16_t& differential) {
  // Differentials of more than 8 bits have a marker bit behind them.
  constexpr int kLongestWithoutMarker = 8;
  const uint32_t next = static_cast<uint32_t>(window >> 32);
  const auto [size, length] =
      (block < kLumaBlocks ? kCodeTable<kLumaDcSizes, 8> : kCodeTable<kChromaDcSizes, 8>).match(next);
  if (size == kNoCode) return false;
  const uint32_t field = next << length;
  // A leading 0 marks a negative differential, and this is then -1, otherwise 0. With size 3, the
  // bits 101 are 5, and 010 is 2 - 7 = -5. With size 0 the shift in two steps leaves 0 and the
  // mask is 0, so the differential is 0.
  const int negative = static_cast<int32_t>(~field) >> 31;
  differential =
      static_cast<int16_t>(static_cast<int>(field >> 1 >> (31 - size)) - (negative & ((1 << size) - 1)));
  const int marker = size > kLongestWithoutMarker;
  bits.skip(length + size + marker);
  window <<= length + size;
  // The marker is now the window's top bit, and must be looked at before the next shift drops it.
  const bool marked = !marker || window >> 63;
  window <<= marker;
  return marked;
}

// Behind the longest differential, the window of a fresh load or of read_event_pairs still holds the first
// lookup of the levels, and so does a fresh window behind the fields in front of the DCs: MCBPC without
// stuffing, ac_pred_flag, CBPY and DQUANT.
static_assert(kPairWindowBits - kLongestDcDifferential >= EventPair::kIndexBits);
// MCBPC, ac_pred_flag, CBPY and DQUANT at their longest, 15 bits. With a longest DC differential
// behind them, 40 bits of a window are used before the first level.
constexpr int kLongestMacroblockFields = 6 + 1 + 6 + 2;
static_assert(BitReader::kWindowBits - kLongestMacroblockFields - kLongestDcDifferential >=
              EventPair::kIndexBits);

// DQUANT, and with it whether the DCs have codes of their own.
template <class Bits>
[[gnu::always_inline]] inline void read_quantiser(Bits& bits, Headers& headers, int mb_no,
                                                  MacroblockHeader& header) {
  const int before = headers.quant;
  // The change stays in force for the macroblocks that follow, until the next DQUANT or packet
  // header.
  if (header.mcbpc & kMcbpcChangesQuantiser) headers.quant = read_dquant(bits, before);
  header.quant = headers.quant;
  // The picture's first macroblock goes by its own quantiser, the others by the one in force
  // before their DQUANT. With threshold 1 the limit is 13: a step from 12 to 14 leaves the DCs
  // their codes, except in macroblock 0. Threshold 0 gives all quantisers up to 31 DC codes, and
  // threshold 7 gives none.
  header.has_dc_codes = (mb_no == 0 ? headers.quant : before) < kDcCodeLimits[headers.intra_dc_vlc_thr];
}

template <class Bits>
[[gnu::always_inline]] inline bool read_mcbpc(Bits& bits, MacroblockHeader& header) {
  // The test below uses this int and not the field: cut down to eight bits, the value need no
  // longer equal kNoCode.
  const int mcbpc = read_intra_mcbpc(bits);
  header.mcbpc = mcbpc;
  return mcbpc != kNoCode;
}

template <class Bits>
[[gnu::always_inline]] inline bool read_luma_pattern(Bits& bits, MacroblockHeader& header) {
  const int cbpy = read_cbpy(bits);
  header.cbpy = cbpy;
  return cbpy != kNoCode;
}

// Fills in what prediction needs to know of the macroblock. It has to run behind any packet
// header, which moves mb and packet_start, and fails for a quantiser below the minimum.
[[gnu::always_inline]] inline bool describe(const Decoder& decoder, const MacroblockHeader& header,
                                            Macroblock& mb) {
  // Neighbours count only within the same packet. With 11 macroblocks to a row and a packet
  // starting at 11, macroblock 15 is 4 into the packet, and the one above it, number 4, belongs to
  // an earlier packet.
  mb.nb_avail = neighbours_in_segment(mb.mb_no - decoder.packet_start, mb.mb_x, decoder.mb_width());
  mb.mb_type = header.mcbpc & kMcbpcChangesQuantiser ? kIntraQType : kIntraType;
  // Luma takes bits 5 to 2 and chroma bits 1 and 0: a CBPY of 1010 with chroma 01 gives 101001.
  mb.cbp = header.cbpy << 2 | (header.mcbpc & kMcbpcChroma);
  mb.ac_pred_flag = header.ac_pred;
  mb.quant = header.quant;
  mb.dc_scaler_y = dc_scaler(header.quant, true);
  mb.dc_scaler_c = dc_scaler(header.quant, false);
  return header.quant >= kMinQuantiser;
}

[[gnu::always_inline]] inline bool begin_any_packet(Decoder& decoder, BitReader& bits, Macroblock& mb) {
  // The marker is looked for together with the stuffing in front of it, 18 to 25 bits in all. At
  // bit 5 that is 011, sixteen zeros and a 1. If it is not there, nothing is skipped and the
  // result is true, so false always means a damaged header.
  const int stuffing = stuffing_length(bits);
  if (bits.peek(stuffing + kResyncMarkerBits) != (stuffing_bits(stuffing) << kResyncMarkerBits | 1)) {
    return true;
  }
  bits.skip(stuffing + kResyncMarkerBits);
  return begin_packet(decoder, bits, mb);
}

bool only_stuffing_left(const BitReader& bits) {
  const int stuffing = stuffing_length(bits);
  // The length must match exactly. If even one more byte follows, the macroblock is read as usual.
  return bits.bits_left() == stuffing && bits.peek(stuffing) == stuffing_bits(stuffing);
}

// 6.2.5.3, up to the texture.
bool read_partitions(Decoder& decoder, BitReader& bits, int first) {
  // The first partition holds MCBPC, DQUANT and the DCs of all the packet's macroblocks, the
  // second their ac_pred flags and CBPY. Hence two passes over the same entries, the first of
  // which finds out how many there are.
  int end = first;
  do {
    // Clearing the entry sets its DCs to 0, which lets read_partitioned_macroblock copy them
    // whether they had codes or not.
    MacroblockHeader& header = decoder.partition[end] = {};
    if (!read_mcbpc(bits, header)) return false;
    // This runs ahead of the texture: behind the first partition headers.quant is already that of
    // the packet's last macroblock. Each entry therefore keeps its own quantiser.
    read_quantiser(bits, decoder.headers, end, header);
    for (int i = 0; i < kBlocks && header.has_dc_codes; ++i) {
      uint64_t window = bits.window();
      if (!read_dc_differential(bits, window, i, header.dc[i])) return false;
    }
    while (bits.peek(kMcbpcStuffingBits) == 1) bits.skip(kMcbpcStuffingBits);
  } while (++end < decoder.mb_count() && bits.peek(kDcMarkerBits) != kDcMarker);
  bits.skip(kDcMarkerBits);
  for (int mb_no = first; mb_no < end; ++mb_no) {
    decoder.partition[mb_no].ac_pred = bits.flag();
    if (!read_luma_pattern(bits, decoder.partition[mb_no])) return false;
  }
  // Set only when both partitions have been read, so entries below it are complete.
  decoder.partition_end = end;
  return true;
}

}  // namespace

bool begin_packet(Decoder& decoder, BitReader& bits, Macroblock& mb) {
  const int first = read_packet_header(bits, decoder.headers, decoder.mb_count());
  // Also catches the -1 of a malformed header. A packet may not go back over macroblocks already
  // read, but one that starts further on passes here and is left to the caller to judge.
  if (first < mb.mb_no) return false;
  decoder.packet_start = mb.mb_no = first;
  // Number 25 in a picture 11 macroblocks wide is at column 3 of row 2.
  mb.mb_x = first % decoder.mb_width();
  mb.mb_y = first / decoder.mb_width();
  return true;
}

MacroblockResult read_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb) {
  // When the layer rules out resync markers, neither they nor closing stuffing are looked for, and
  // the caller's count of macroblocks alone ends the picture.
  if (!decoder.headers.layer.resync_marker_disable) {
    if (only_stuffing_left(bits)) return kOnlyStuffing;
    if (!begin_any_packet(decoder, bits, mb)) return kDamaged;
  }
  uint64_t window = bits.window();
  // Stuffing codes are eight zeros and a 1, and may repeat. The window is loaded anew behind each,
  // so the fields below start with a full one.
  while (window >> (64 - kMcbpcStuffingBits) == 1) {
    bits.skip(kMcbpcStuffingBits);
    window = bits.window();
  }
  // From the macroblock's first fields to each block's DC and levels, the next bits stay in a register.
  WindowBits fields(bits, window);
  MacroblockHeader header;
  if (!read_mcbpc(fields, header)) return kDamaged;
  header.ac_pred = fields.flag();
  if (!read_luma_pattern(fields, header)) return kDamaged;
  read_quantiser(fields, decoder.headers, mb.mb_no, header);
  // From here on the window and the reader move together: each path through the function below
  // must leave the window at the reader's position.
  window = fields.window();
  if (!describe(decoder, header, mb)) return kDamaged;
  // Must come before the prediction, which could otherwise draw on values stored by macroblocks of
  // another packet.
  decoder.prediction.forget_unavailable(mb);
  // Doubles as the position of the first level: 1 if the DC has its own code, 0 if it is read as
  // the first of the levels.
  const int first = header.has_dc_codes;
  const bool read = decoder.prediction.predict_macroblock(mb, [&](int i, int16_t* block, const Scan& scan) {
    // The result is the position behind the block's last level, or -1 for damage. The DC
    // differential has to be read even for a block without coded levels.
    if (first && !read_dc_differential(bits, window, i, block[0])) return -1;
    if (!(mb.cbp & pattern_bit(i))) {
      // No levels were read that could have refilled the window, and the next block's DC may again
      // need 25 bits.
      window = bits.window();
      return first;
    }
    const LevelsRead levels = read_levels_from(bits, window, scan, first, block);
    window = levels.window;
    return levels.end;
  });
  // Reading past the end is not noticed field by field, so it is checked here, once per
  // macroblock.
  return read && bits.ok() ? kRead : kDamaged;
}

MacroblockResult read_partitioned_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb) {
  // True at the first macroblock behind the partitions read so far. The packet header comes first,
  // because it may move mb.mb_no, which is looked up only afterwards for read_partitions.
  if (mb.mb_no >= decoder.partition_end &&
      !(begin_any_packet(decoder, bits, mb) && read_partitions(decoder, bits, mb.mb_no))) {
    return kDamaged;
  }
  const MacroblockHeader& header = decoder.partition[mb.mb_no];
  if (!describe(decoder, header, mb)) return kDamaged;
  decoder.prediction.forget_unavailable(mb);
  const auto read_texture = decoder.headers.layer.reversible_vlc ? read_reversible_levels : read_levels;
  const int first = header.has_dc_codes;
  const bool read = decoder.prediction.predict_macroblock(mb, [&](int i, int16_t* block, const Scan& scan) {
    // The differential from the first partition, or 0 if the DC had no code; in that case the
    // levels start at position 0 and may set it.
    block[0] = header.dc[i];
    return mb.cbp & pattern_bit(i) ? read_texture(bits, scan, first, block) : first;
  });
  return read && bits.ok() ? kRead : kDamaged;
}

MacroblockResult read_short_header_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb) {
  constexpr int kDcScaler = 8;
  Headers& headers = decoder.headers;
  // Stays 0 until a short header has been read, and the remainder below would then divide by it.
  if (headers.mbs_per_gob < 1) return kDamaged;
  // A GOB header can only stand before the first macroblock of a row, such as 11 or 22 with 11 to
  // a row, and it may be left out. When present, it sets the quantiser and starts a new segment.
  if (mb.mb_no > 0 && mb.mb_no % headers.mbs_per_gob == 0 && skip_gob_start_code(bits)) {
    bits.skip(5 + 2);  // gob_number, gob_frame_id
    headers.quant = static_cast<int>(bits.read(5));
    decoder.packet_start = mb.mb_no;
  }
  // Cleared because this syntax has no ac_pred flag, and describe copies that field.
  MacroblockHeader header = {};
  if (!read_mcbpc(bits, header) || !read_luma_pattern(bits, header)) return kDamaged;
  read_quantiser(bits, headers, mb.mb_no, header);
  if (!describe(decoder, header, mb)) return kDamaged;
  // Must follow describe, which sets scalers that depend on the quantiser. Here the scaler is
  // fixed.
  mb.dc_scaler_y = mb.dc_scaler_c = kDcScaler;
  for (int i = 0; i < kBlocks; ++i) {
    int16_t* const block = mb.coef + kBlockOrigins[i];
    // Without prediction, each DC is sent as a value of its own and needs nothing from the
    // neighbours.
    block[0] = dequantise_dc(read_intra_dc(bits), kDcScaler);
    mb.dc_only[i] = !(mb.cbp & pattern_bit(i));
    if (mb.dc_only[i]) continue;
    // Short headers use the inter coefficient codes for intra blocks too. Levels start at position
    // 1, behind the DC stored above.
    if (read_coefficients(bits, kCodeTable<kInterTcoefCodes, kTcoefBits>, {}, kZigzagScan, 1, block,
                          read_fixed_escape) < 0) {
      return kDamaged;
    }
  }
  return bits.ok() ? kRead : kDamaged;
}

}  // namespace kpix::mpeg4
