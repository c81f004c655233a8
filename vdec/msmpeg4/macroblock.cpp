/*
 * Reads intra macroblocks from the bit stream, predicts their levels from neighbouring blocks and
 * draws them. decode_macroblocks goes row by row through decode_row, where a MacroblockReader
 * fills the raster of `mb`, put_quantised_macroblock draws it and advance moves on. Prediction
 * lives in the core: the predictor store holds the DC and edge levels of earlier blocks, and
 * `patterns` with `corner_pattern` the coded block patterns. Each block leaves its levels there
 * for later ones, so blocks and macroblocks must be read in stream order. The functions after
 * decode_macroblocks run the same steps singly for the exported stages.
 */
#include "vdec/msmpeg4/macroblock.hpp"

#include "vdec/support/block_transform.hpp"

namespace kpix::msmpeg4 {
namespace {

using Neighbours = PredictorStore::Neighbours;

// By wmv::ScanKind.
constexpr Scan kV3Scans[] = {kZigzagScan, kAlternateVerticalScan, kAlternateHorizontalScan};
constexpr Scan kWmvScans[] = {raster_scan(wmv::kIntraScans[0]), raster_scan(wmv::kIntraScans[1]),
                              raster_scan(wmv::kIntraScans[2])};

// WMV8 counts an escaped level of 0 as negative, outside the first row and column. Times any even step, this
// level is 0 modulo 2^16.
constexpr int16_t kNegativeZero = INT16_MIN;

// When a read fails with fewer bits left than this, decode_row takes it for the end of the data
// and not for a bad code.
constexpr int kMaxCodeBits = 16;

struct DcPrediction {
  int level;
  bool from_above;

  wmv::ScanKind scan(bool predicts_ac) const {
    // Without AC prediction the product is 0, the zigzag scan; otherwise from_above moves from the
    // vertical scan to the one after it.
    return static_cast<wmv::ScanKind>(predicts_ac * (wmv::kVerticalScan + from_above));
  }
};

// Predicts from the side across which the DC changes more against the corner. With corner 100,
// left 104 and above 120, the differences are 4 and 20, so 120 from above is taken. On a tie, such
// as left 104 and above 96, v3 takes above and the WMV formats take left.
DcPrediction choose_dc(const Neighbours& near, Format format) {
  const int left = near.left[0], above = near.above[0], corner = near.above_left_dc;
  const bool wins_ties = format == Format::kV3;
  const bool from_above = std::abs(above - corner) + wins_ties > std::abs(left - corner);
  return {left + ((above - left) & -int{from_above}), from_above};
}

bool has_ac(const int16_t* predictor) {
  // Two overlapping loads of four levels each cover entries 1 to 4 and 4 to 7. Entry 0 is the DC
  // and must not count.
  return (load_le<uint64_t>(predictor + 1) | load_le<uint64_t>(predictor + 4)) != 0;
}

void add_prediction(int16_t* levels, const Neighbours& near, bool from_above) {
  from_above ? add_ac(levels, kAlongRow, near.above) : add_ac(levels, kAlongColumn, near.left);
}

// Applies `change` to the seven AC levels of the first row and the seven of the first column. The
// DC, at index 0, is left out.
template <class Change>
void change_edges(int16_t* levels, Change change) {
  for (const int along : {kAlongRow, kAlongColumn}) {
    for (int i = 1; i < kBlockSize; ++i) levels[i * along] = static_cast<int16_t>(change(levels[i * along]));
  }
}

// Works on its own copy of the bit reader, so whoever makes one must take the position back
// through bits() afterwards.
class MacroblockReader {
 public:
  MacroblockReader(const BitReader& bits, Core& core, kmp43td_mb& mb)
      : bits_(bits),
        core_(core),
        syntax_(core.syntax),
        store_(core.predictors()),
        mb_(mb),
        scans_(core.format == Format::kV3 ? kV3Scans : kWmvScans) {}

  const BitReader& bits() const { return bits_; }

  // Into a cleared raster. `dc_only` gets a flag for each block.
  //
  // This reader and the two below start on a 64-byte line each: otherwise their speed moves by a few percent
  // with the size of the code that the link puts in front of them.
  [[gnu::noinline, gnu::aligned(64)]] bool read(uint8_t* dc_only) {
    const int mb_x = mb_.mb_x;
    if (mb_x == 0) start_row();
    const unsigned pattern = read_pattern(mb_x);
    const bool predicts_ac = bits_.flag();
    mb_.cbp = static_cast<uint16_t>(pattern);
    mb_.ac_pred = predicts_ac;
    int choices[2] = {syntax_.ac_choice[0], syntax_.ac_choice[1]};
    // One choice read here replaces both picture choices, luma and chroma. A macroblock without
    // coded blocks has no such code in the stream.
    if (syntax_.tables_by_macroblock && pattern != 0) choices[0] = choices[1] = read_choice(bits_);
#pragma GCC unroll 6
    for (int block = 0; block < kBlocks; ++block) {
      const bool chroma = block >= kLumaBlocks, coded = pattern & pattern_bit(block);
      int16_t* const levels = mb_.coef + kBlockOrigins[block];
      // Fetched anew for each block, because the block before has just stored its levels as a
      // neighbour of this one.
      const Neighbours near = store_.neighbours(mb_x, block);
      const DcPrediction prediction = choose_dc(near, core_.format);
      const int dc =
          prediction.level + wmv::read_dc_difference(bits_, wmv::kDcCodes[syntax_.dc_table][chroma]);
      // The DC comes first since its prediction direction selects the scan of the AC levels.
      if (coded &&
          !read_ac(wmv::kAcSets[choices[chroma]][chroma], scans_[prediction.scan(predicts_ac)], levels))
        return false;
      // A neighbour whose edge is all zero adds nothing, so an uncoded block beside it still
      // counts as DC only.
      const bool inherits = predicts_ac && has_ac(prediction.from_above ? near.above : near.left);
      if (inherits) add_prediction(levels, near, prediction.from_above);
      dc_only[block] = !coded && !inherits;
      // Neighbours keep the DC before scaling, and the AC levels with their prediction added. With
      // a prediction of 128, a difference of -3 and a scale of 8, 125 is kept and 1000 goes into
      // the raster.
      coded || inherits ? near.keep(levels, dc) : near.keep_flat(dc);
      levels[0] = static_cast<int16_t>(dc * syntax_.dc_scale[chroma]);
    }
    return true;
  }

 private:
  // At the start of a slice the row above is reset too, so levels are not predicted across slices.
  // The coded patterns are cleared only at the top of the picture and do carry over.
  void start_row() {
    const auto [luma, chroma] = syntax_.grey_dc;
    mb_.slice_row == 0 ? store_.reset(luma, chroma) : store_.reset_left(luma, chroma);
    if (mb_.mb_y == 0) std::ranges::fill(core_.patterns, 0);
    core_.corner_pattern = 0;
  }

  [[gnu::always_inline]] unsigned read_pattern(int mb_x) {
    uint8_t* const column = &core_.patterns[mb_x];
    const int pattern = wmv::predict_pattern(wmv::kIntraPatterns.read(bits_), mb_x == 0 ? 0 : column[-1],
                                             core_.corner_pattern, *column);
    // The entry still held the pattern from the row above. That one becomes the corner for the
    // next macroblock, while the new pattern serves as its left neighbour and later as the one
    // above the next row.
    core_.corner_pattern = std::exchange(*column, static_cast<uint8_t>(pattern));
    return static_cast<unsigned>(pattern);
  }

  // Escape mode 3.
  RunLevel read_fixed_length_event(BitReader& bits) {
    // The braces fix the order of the reads: one bit, then six, then eight signed.
    if (core_.format == Format::kV3)
      return {bits.flag(), static_cast<int>(bits.read(6)), bits.read_signed(8)};
    RunLevel found = syntax_.escape_sizes.read_event(bits, syntax_.quant < wmv::kFirstCoarseQuant, 1);
    if (found.level == 0 && core_.format == Format::kWmv8) {
      found.level = kNegativeZero;
      has_negative_zero_ = true;
    }
    return found;
  }

  [[gnu::noinline, gnu::aligned(64)]] RunLevel read_escape(const wmv::AcSet& set) {
    return wmv::read_escape(bits_, set, core_.format != Format::kV3,
                            [this](BitReader& bits) { return read_fixed_length_event(bits); });
  }

  [[gnu::noinline, gnu::aligned(64)]] bool read_ac(const wmv::AcSet& set, const Scan& scan, int16_t* levels) {
    // The loop's own reader stays in registers as long as no call sees it.
    const auto escape = [&](BitReader& in_loop) {
      // read_escape works on the member reader, so the position goes in before the call and back
      // after it. Without the copy back the loop would read the escape again.
      bits_ = in_loop;
      const RunLevel found = read_escape(set);
      in_loop = bits_;
      return found;
    };
    if (read_coefficients(bits_, set.codes(), {}, scan, 1, levels, escape) < 0) return false;
    // The marker must leave the edges before prediction adds to them and the neighbours keep them.
    // Clearing the flag spares later blocks the pass.
    if (__builtin_expect(has_negative_zero_, 0)) {
      change_edges(levels, [](int level) { return level == kNegativeZero ? 0 : level; });
      has_negative_zero_ = false;
    }
    return true;
  }

  BitReader bits_;
  Core& core_;
  PictureSyntax& syntax_;
  PredictorStore& store_;
  kmp43td_mb& mb_;
  const Scan* const scans_;
  bool has_negative_zero_ = false;
};

// A column of 0 afterwards tells decode_row that the row is done. With slices of 15 rows,
// slice_row goes from 14 back to 0, which makes start_row reset the predictors.
void advance(const Core& core, kmp43td_mb& mb) {
  ++mb.mb_index;
  if (++mb.mb_x < core.mb_width()) return;
  mb.mb_x = 0;
  ++mb.mb_y;
  if (++mb.slice_row == core.syntax.slice_rows) mb.slice_row = 0;
}

bool has_block(const Core* core, int block) { return core && block >= 0 && block < kBlocks; }

}  // namespace

RowEnd decode_row(BitReader& bits, Core& core, kmp43td_mb& mb) {
  MacroblockReader reader(bits, core, mb);
  const LevelScale scale = LevelScale::h263(core.syntax.quant);
  const bool may_end_early = core.format != Format::kWmv8;
  RowEnd end = RowEnd::kComplete;
  do {
    uint8_t dc_only[kBlocks];
    if (!reader.read(dc_only)) {
      // A macroblock that the end of the data cuts short is left out like those behind it.
      end = may_end_early && reader.bits().bits_left() < kMaxCodeBits ? RowEnd::kOutOfData : RowEnd::kFailed;
      break;
    }
    put_quantised_macroblock(mb.coef, dc_only, scale, core.frame, mb.mb_x, mb.mb_y);
    advance(core, mb);
    // Checked after advance, so `mb` already names the first macroblock without data, where
    // decode_macroblocks starts to fill.
    if (may_end_early && is_exhausted(reader.bits())) end = RowEnd::kOutOfData;
  } while (mb.mb_x != 0 && end == RowEnd::kComplete);
  bits = reader.bits();
  return end;
}

int decode_macroblocks(Core* core, kmp43td_mb* mb) {
  if (!core || core->syntax.type != kIntra) return -1;
  std::ranges::fill(mb->coef, 0);
  BorrowedBits bits(&core->bsr);
  RowEnd end = RowEnd::kComplete;
  while (end == RowEnd::kComplete && core->contains(mb)) end = decode_row(bits, *core, *mb);
  if (end == RowEnd::kOutOfData) core->fill_from(mb->mb_x, mb->mb_y);
  return end == RowEnd::kFailed ? -1 : 0;
}

int read_levels(Core* core, kmp43td_mb* mb) {
  if (!core || core->syntax.type != kIntra) return -1;
  std::ranges::fill(mb->coef, 0);
  mb->mb_kind = kIntra;
  BorrowedBits bits(&core->bsr);
  MacroblockReader reader(bits, *core, *mb);
  uint8_t dc_only[kBlocks];
  const bool ok = reader.read(dc_only);
  // The reader used a copy, so its position is put back, after a failure too. `mb` is not moved
  // on.
  bits.seek(reader.bits().position());
  return ok ? 0 : -1;
}

int read_dequantised(Core* core, kmp43td_mb* mb) {
  return read_levels(core, mb) == 0 ? kmp43t_dq_mb(mb->coef, core->syntax.quant, true, mb->cbp) : -1;
}

void store_intra(const Core* core, const kmp43td_mb* mb) {
  if (core && mb->mb_kind == kIntra) store_macroblock(mb->coef, core->frame, mb->mb_x, mb->mb_y);
}

int predict_dc(Core* core, const kmp43td_mb* mb, int16_t* dc, int block) {
  if (!has_block(core, block)) return -1;
  const Neighbours near = core->predictors().neighbours(mb->mb_x, block);
  const DcPrediction prediction = choose_dc(near, core->format);
  const auto level = static_cast<int16_t>(*dc + prediction.level);
  // The old DC from above becomes the corner of the next block, so it must be saved before the new
  // level overwrites it.
  near.above_left_dc = near.above[0];
  near.above[0] = near.left[0] = level;
  *dc = static_cast<int16_t>(level * core->syntax.dc_scale[block >= kLumaBlocks]);
  return prediction.scan(mb->ac_pred & 1);
}

void predict_ac(Core* core, const kmp43td_mb* mb, int16_t* levels, int block, int scan) {
  if (has_block(core, block) && (mb->ac_pred & 1) && mb->mb_kind == kIntra)
    add_prediction(levels, core->predictors().neighbours(mb->mb_x, block), scan == wmv::kHorizontalScan);
}

// Must follow predict_dc for the same block: keep_edges also writes the first entry of both edges,
// so the unscaled DC that predict_dc left there is saved and put back.
void keep_ac(Core* core, const kmp43td_mb* mb, const int16_t* levels, int block) {
  if (!has_block(core, block)) return;
  const Neighbours near = core->predictors().neighbours(mb->mb_x, block);
  const int16_t dc = near.left[0];
  keep_edges(levels, near.above, near.left);
  near.above[0] = near.left[0] = dc;
}

void dequantise_edges(int16_t* levels, int quant) { change_edges(levels, LevelScale::h263(quant)); }

}  // namespace kpix::msmpeg4
