// The blocks of an X8 picture. How one is parsed depends on the samples decoded so far, filter included.
#include "common/arithmetic.hpp"
#include "vdec/support/block_transform.hpp"
#include "vdec/wmv8/decoder.hpp"
#include "vdec/wmv8/x8_codes.hpp"
#include "vdec/wmv8/x8_modes.hpp"
#include "vdec/wmv8/x8_prediction.hpp"

namespace kpix::wmv8 {
namespace {

// Each slot chooses its code list just before its first code in a picture.
enum Slot { kSteepAc, kChromaAc, kBusyAc, kQuietAc, kOrientation, kQuietDc, kBusyDc, kChromaDc };

// The `scan` of a mode's rule is an index into this list, so the order here must match kModeRules.
constexpr Scan kScans[] = {raster_scan(kNormalOrder), raster_scan(wmv::kIntraScans[wmv::kHorizontalScan]),
                           raster_scan(wmv::kIntraScans[wmv::kVerticalScan])};
constexpr int kBothSides = kMbLeft | kMbAbove;
constexpr int kMaxFlatRange = 2;

// What is known of one block while it is decoded. The context functions fill the first four
// members, choose_mode adds orientation and mode, read_dc the level and `has_ac`, and read_ac
// counts the codes. The defaults describe a smooth block with nothing coded.
struct Block {
  bool chroma;
  int sides;
  int lean;
  // Derived from the neighbours' `ac_codes`. It selects the DC and AC code lists and the point
  // where a busy block turns quiet; it does not limit the number of codes.
  int expected_codes;
  int orientation = 0;
  int mode = kSmooth;
  int dc = 0;
  bool has_ac = false;
  int ac_codes = 0;
};

struct DcQuantiser {
  // The rounded 16-bit reciprocal replaces a division per flat block. The step must not be 0,
  // which kwmv8td_vld_plh ensures by refusing that quantiser.
  explicit DcQuantiser(int its_step) : step(its_step), reciprocal(((1 << 16) + step / 2) / step) {}

  // The sample of a flat block, whose level counts from the mean around it.
  uint8_t flat(int mean, int level) const {
    // The shift by 13 instead of 16 turns the mean into a DC level, which is eight times the
    // sample over the step. With step 8 and mean 100 that level is 100; a coded level of 1 makes
    // 101, and 101 * 8 = 808 goes to flat_sample.
    return clip_u8(flat_sample((level + ((mean * reciprocal + (1 << 12)) >> 13)) * step));
  }

  int step;
  int reciprocal;
};

template <const auto& Shares>
void spread_dc(int16_t* residual) {
  // Read once before the loop, as a share may change the DC's own place.
  const int dc = residual[0];
#pragma GCC unroll 24
  for (const DcShare& share : Shares) {
    // Positions count 8 values a row, the residual has kRasterStride: position 10 is row 1, column
    // 2.
    int16_t& value = residual[share.position / kBlockSize * kRasterStride + share.position % kBlockSize];
    // The factors are 16-bit fractions, rounded: a DC of 100 with a factor of 6554 gives 688168 >>
    // 16 = 10.
    value = static_cast<int16_t>(value + share.sign * ((dc * share.factor + (1 << 15)) >> 16));
  }
}

// Decodes blocks one after another into the frame. It works on its own copy of the reader, so the
// caller must move the original on to bits().position() afterwards. The chosen code lists live in
// the caller's state and the block contexts in the Decoder, and so outlast this object.
class BlockDecoder {
 public:
  BlockDecoder(const BitReader& bits, Decoder& decoder, kwmv8td_x8& state)
      : bits_(bits),
        decoder_(decoder),
        state_(state),
        quant_(decoder.syntax.quant),
        low_quant_(quant_ < kFirstHighQuant),
        dc_quantisers_{DcQuantiser(quant_), DcQuantiser(quant_ < 5 ? quant_ : quant_ + (quant_ + 3) / 8)} {}

  const BitReader& bits() const { return bits_; }

  // `column` and `row` count the blocks of the plane.
  bool decode(int plane, int column, int row) {
    const int columns = decoder_.mb_width() * (plane == 0 ? 2 : 1);
    const int sides =
        (column > 0 ? kMbLeft : 0) | (row > 0 ? kMbAbove : 0) | (column + 1 < columns ? kMbAboveRight : 0);
    Block block = plane == 0 ? luma_context(column, row, sides) : chroma_context(column, sides);
    uint8_t* const to = decoder_.frame.at(plane, column * kBlockSize, row * kBlockSize);
    const int stride = static_cast<int>(decoder_.frame.stride(plane));
    // Taken from the frame before the block is drawn. Neighbours are seen as the loop filter left
    // them, and since the range steers the parsing, a wrong sample can derail the bits that
    // follow.
    const Edge edge(to, stride, sides);
    // The mode must precede the DC: its orientation code comes first in the stream.
    choose_mode(block, edge.range);
    read_dc(block);

    const bool flat = edge.range <= kMaxFlatRange;
    bool empty = false;
    // A flat block with a tiny DC skips both predictor and transform. `empty` stays false on this
    // path, so its edges are filtered even for a level of 0.
    if (flat && !block.has_ac && std::abs(block.dc) <= 1) {
      fill(dc_quantisers_[block.chroma].flat(edge.mean(), block.dc), to, stride);
    } else {
      // The AC codes are parsed before anything is drawn, so a block that fails leaves its place
      // in the frame untouched.
      if (block.has_ac && !read_ac(block)) return false;
      flat ? fill(static_cast<uint8_t>(edge.mean()), to, stride)
           : predict(block.mode, edge.samples, to, stride);
      empty = !block.has_ac && block.dc == 0;
      if (!empty) add_residual(block, to, stride);
    }

    // Only luma leaves a context. The lean records the mode really used, not the one that was
    // expected.
    if (!block.chroma) {
      const Lean lean = block.mode == kFromAbove  ? kLeansAbove
                        : block.mode == kFromLeft ? kLeansLeft
                                                  : kNoLean;
      context(column, row) = {static_cast<uint8_t>(block.ac_codes), static_cast<uint8_t>(lean)};
    }
    if (decoder_.sequence.loop_filter) {
      // A block without residual that is smooth or copied from one side has no seam on that side.
      // An empty block copied from the left is filtered above but not on its left edge.
      const auto continues = [&](Mode from) {
        return empty && (block.mode == kSmooth || block.mode == from);
      };
      // Only the edges above and to the left are filtered, as the blocks beyond them exist
      // already. The two filters overlap near the corner, so their order affects the result.
      if (row > 0 && !continues(kFromAbove)) kwmv8t_x8_df_hor(to, stride, quant_);
      if (column > 0 && !continues(kFromLeft)) kwmv8t_x8_df_ver(to, stride, quant_);
    }
    return true;
  }

 private:
  // Two rows are enough, as a block looks no further than one row up. Column 3 of row 5 has index
  // 7, the block above it index 6, and row 7 will overwrite index 7.
  BlockContext& context(int column, int row) const { return decoder_.contexts[2 * column + (row & 1)]; }

  Block luma_context(int column, int row, int sides) const {
    constexpr int kFirstBlockCodes = 16;
    switch (sides & kBothSides) {
      case 0: return {false, sides, kNoLean, kFirstBlockCodes};
      case kMbLeft: return {false, sides, kLeansLeft, context(column - 1, row).ac_codes};
      case kMbAbove: return {false, sides, kLeansAbove, context(column, row - 1).ac_codes};
    }
    const BlockContext left = context(column - 1, row), above = context(column, row - 1),
                       corner = context(column - 1, row - 1);
    // The `&` is bitwise: at column 2, row 1 the corner's count is left out, at column 3, row 1 it
    // takes part. A logical test would change the expected count, and with it the code list.
    return {false, sides, kContextLeans[low_quant_][left.lean][above.lean][corner.lean],
            std::min({left.ac_codes, above.ac_codes, column & row ? corner.ac_codes : left.ac_codes})};
  }

  Block chroma_context(int column, int sides) const {
    if (!(sides & kMbAbove)) return {true, sides, kLeansLeft, 0};
    // Row parity 0 and twice the column is the macroblock's own top left luma block. Chroma comes
    // after the macroblock's luma, so that entry is up to date.
    return {true, sides, sides & kMbLeft ? int{context(2 * column, 0).lean} : int{kLeansAbove}, 0};
  }

  // Reads the choice on a slot's first use and stores it plus one, so that 0 can mean not chosen.
  // Three bits of value 5 store 6 and return 5, and later calls consume nothing. The mask keeps
  // the index within the list count even if the caller's state holds a larger value.
  int select(Slot slot, int bit_count) {
    uint8_t& chosen = state_.slots[slot];
    if (__builtin_expect(chosen == 0, 0)) chosen = static_cast<uint8_t>(1 + bits_.read(bit_count));
    return (chosen - 1) & ((1 << bit_count) - 1);
  }

  void choose_mode(Block& block, int range) {
    // Where the surroundings hardly vary, the neighbours' direction is dropped, and chroma and
    // blends become smooth.
    if (range <= kMaxFlatRange || range < dc_quantisers_[block.chroma].step) block.lean = kNoLean;
    if (block.chroma) {
      // Indexed by lean. Chroma has no orientation code of its own: it is smooth or copies from
      // one side.
      constexpr Mode kCopies[kLeans] = {kSmooth, kFromAbove, kFromLeft};
      block.mode = kCopies[block.lean];
    } else if (range >= 2 * quant_) {
      // Low quantisers choose among four lists with two bits, at index 2 to 5; high ones between
      // two lists with one bit, at 0 and 1.
      block.orientation =
          kOrientationCodes[2 * low_quant_ + select(kOrientation, 1 + low_quant_)].read(bits_);
      block.mode = kOrientationModes[block.lean][block.orientation];
    } else if ((block.sides & kBothSides) == kBothSides) {
      // Blends need samples on both sides. A block that lacks one keeps the smooth mode.
      constexpr Mode kBlends[kLeans] = {kSmooth, kBlendDown, kBlendAcross};
      block.mode = kBlends[block.lean];
    }
  }

  void read_dc(Block& block) {
    const Slot slot = block.chroma ? kChromaDc : block.expected_codes == 0 ? kQuietDc : kBusyDc;
    const int symbol = kDcCodes[low_quant_ * kSelects + select(slot, 3)].read(bits_);
    // The symbols come in two halves with the same size classes; the lower half announces AC
    // codes.
    block.has_ac = symbol < kDcClasses;
    const DcClass size = kDcLevels[block.has_ac ? symbol : symbol - kDcClasses];
    // The lowest extra bit is the sign and the others add to the base. Base 5 with extra bits 101
    // gives 5 + 2 = 7 and sign -1, and (7 ^ -1) + 1 = -7.
    const int extra = static_cast<int>(bits_.read(size.extra_bits)), sign = -(extra & 1);
    block.dc = ((size.base + (extra >> 1)) ^ sign) - sign;
  }

  // Relies on the order of Slot: steep and chroma, before kBusyAc, share one group of lists, busy
  // and quiet the other. select() may read bits, so `bits_` must be current at the call.
  CodeTable<> ac_table(Slot slot) {
    return kAcCodes[(2 * low_quant_ + (slot >= kBusyAc)) * kSelects + select(slot, 3)];
  }

  // The level is scaled and has its sign.
  [[gnu::always_inline]] static RunLevel read_event(BitReader& bits, CodeTable<> table, LevelScale scale) {
    // The code, its extra bits and the sign all come out of this one window, and the reader moves
    // once at the end.
    const uint64_t window = bits.window();
    const auto code = table.match(static_cast<uint32_t>(window >> 32));
    int length = code.length;
    // Cuts the next `count` bits out of the window: after 9 bits, take(6) shifts left by 9 and
    // right by 58. The count must not be 0, as a shift by 64 is undefined; hence the test of
    // `extra_bits` below.
    const auto take = [&](int count) {
      return static_cast<int>(window << std::exchange(length, length + count) >> (64 - count));
    };
    const AcSymbol& symbol = kAcSymbols[code.value];
    RunLevel found = {symbol.last != 0, symbol.base.run, symbol.base.level};
    if (symbol.extra_bits != 0) {
      const int extra = take(symbol.extra_bits);
      // A pair replaces both run and level from a table. Otherwise the extra bits add to the run
      // or to the level.
      if (symbol.extra == kPair) {
        found = {found.last, kAcPairs[extra].run, kAcPairs[extra].level};
      } else {
        (symbol.extra == kToRun ? found.run : found.level) += extra;
      }
      // An explicit event carries its level in the extra bits, followed by six bits of run and the
      // last flag.
      if (symbol.extra == kExplicit) {
        found.run = take(6);
        found.last = take(1);
      }
    }
    const int sign = -take(1);
    bits.skip(length);
    // Scales the magnitude first and then applies the sign: level 2 with step 10 and offset 5
    // gives 25 or -25.
    found.level = ((found.level * scale.step + scale.offset) ^ sign) - sign;
    return found;
  }

  bool read_ac(Block& block) {
    constexpr int kFirstWeighted = 3, kFirstSteep = 5;
    const Slot slot = block.chroma                       ? kChromaAc
                      : block.orientation >= kFirstSteep ? kSteepAc
                      : block.expected_codes > 1         ? kBusyAc
                                                         : kQuietAc;
    // A busy block turns quiet at the last code that it is expected to have.
    const int first_quiet = slot == kBusyAc ? block.expected_codes : 0;
    const bool weighted = state_.scale_on && (block.chroma || block.orientation >= kFirstWeighted);
    const Scan& scan = kScans[kModeRules[block.mode].scan];
    const LevelScale scale = LevelScale::h263(quant_);
    // Must come before the copy of the reader below, since the first use of a slot reads its
    // choice from `bits_`.
    CodeTable<> table = ac_table(slot);
    BitReader bits = bits_;
    int position = 0;
    for (RunLevel found = {}; !found.last;) {
      if (++block.ac_codes == first_quiet) {
        // The local reader is written back and taken again around the call, because the quiet slot
        // may read its choice here. With 4 expected codes, the first three use the busy list and
        // the fourth and later ones the quiet list.
        bits_ = bits;
        table = ac_table(kQuietAc);
        bits = bits_;
      }
      found = read_event(bits, table, scale);
      // Starts from 0, the DC's place, so a run of 0 leads to position 1. From 60, a run of 4
      // leads to 65, beyond the block, and fails.
      position += found.run + 1;
      if (position >= kBlockCoefficients) return false;
      // Weights are in 256ths: a level of 40 with a weight of 128 becomes 20.
      residual_[scan[position]] =
          static_cast<int16_t>(weighted ? found.level * kAcWeights[position] >> 8 : found.level);
    }
    bits_ = bits;
    return true;
  }

  void add_residual(const Block& block, uint8_t* to, ptrdiff_t stride) {
    residual_[0] = static_cast<int16_t>(block.dc * dc_quantisers_[block.chroma].step);
    // The DC is spread only if its level exceeds 1 in magnitude and the block has a neighbour on
    // the left or above.
    const bool corrects = std::abs(block.dc) > 1 && (block.sides & kBothSides);
    const Correction correction = corrects ? kModeRules[block.mode].correction : kNoCorrection;
    switch (correction) {
      case kBothWays: spread_dc<kSharesBothWays>(residual_); break;
      case kDown: spread_dc<kSharesDown>(residual_); break;
      case kAcross: spread_dc<kSharesAcross>(residual_); break;
      case kNoCorrection: break;
    }
    // The flag says that only the DC is set. A correction puts values elsewhere, so it rules the
    // flag out even without AC codes.
    add_block(residual_, !block.has_ac && correction == kNoCorrection, to, stride);
  }

  BitReader bits_;
  Decoder& decoder_;
  kwmv8td_x8& state_;
  const int quant_;
  const bool low_quant_;
  // Indexed by `chroma`. Chroma takes a coarser step from 5 on: a quantiser of 4 stays 4, 5
  // becomes 6 and 13 becomes 15. `quant_` has to be declared before this member, as members are
  // initialised in that order.
  const DcQuantiser dc_quantisers_[2];
  // Shared by successive blocks. read_ac stores only the coded positions, so the rest must be 0
  // when a block begins.
  alignas(16) int16_t residual_[kBlockSize * kRasterStride] = {};
};

// Luma goes by rows of blocks; chroma follows the last luma block of its macroblock.
bool decode_blocks(BlockDecoder& blocks, int mb_width, int mb_height) {
  for (int row = 0; row < 2 * mb_height; ++row) {
    for (int column = 0; column < 2 * mb_width; ++column) {
      if (!blocks.decode(0, column, row)) return false;
      // True where row and column are both odd, at the fourth luma block of a macroblock. Column 5
      // of row 3 is followed by chroma block 2 of row 1.
      if (row & column & 1 &&
          !(blocks.decode(1, column / 2, row / 2) && blocks.decode(2, column / 2, row / 2)))
        return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace kpix::wmv8

using namespace kpix;
using namespace kpix::wmv8;

int kwmv8td_dec_frm_x8(void* instance, kwmv8td_mb* mb) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  // The comparison is correct for mixed signedness, where a plain >= could convert a negative
  // value.
  if (!decoder || !mb ||
      std::cmp_greater_equal(mb->common.mb_index, decoder->mb_width() * decoder->mb_height()))
    return -1;
  BorrowedBits bits(&decoder->bsr);
  // The slots start at 0, so each list is chosen anew in this picture. The bit must be read before
  // BlockDecoder copies the reader.
  kwmv8td_x8 state = {.scale_on = bits.flag()};
  BlockDecoder blocks(bits, *decoder, state);
  const bool ok = decode_blocks(blocks, decoder->mb_width(), decoder->mb_height());
  // Done on failure too, so the instance's reader stands where the block decoder's stopped.
  bits.seek(blocks.bits().position());
  return ok ? 0 : -1;
}

int kwmv8td_x8_dec_blk(void* instance, kwmv8td_x8* x8, int plane) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const auto within = [](int value, int count) { return value >= 0 && value < count; };
  if (!decoder || !x8 || !within(plane, 3) || !within(x8->blk_col, 2 * decoder->mb_width()) ||
      !within(x8->blk_row, 2 * decoder->mb_height()))
    return -1;
  BorrowedBits bits(&decoder->bsr);
  // Built anew for each call. The list choices carry over from block to block in `x8`, the
  // contexts in the instance, so blocks must be asked for in stream order.
  BlockDecoder blocks(bits, *decoder, *x8);
  const int shift = plane != 0;
  // The state counts luma blocks, so chroma halves both: column 5 becomes 2.
  const bool ok = blocks.decode(plane, x8->blk_col >> shift, x8->blk_row >> shift);
  bits.seek(blocks.bits().position());
  return ok ? 0 : -1;
}
