// SMPTE 421M, 8.1.2 and 8.1.3.
#include "vdec/vc1/macroblock.hpp"

namespace kpix::vc1 {
namespace {

using Edge = kvc1td_acdc_edge;

// Levels are kept column by column, so each scan position has its row and column swapped: position
// 10, row 1 and column 2, becomes 2 * 8 + 1 = 17.
constexpr auto kColumnScans = [] {
  std::array<Scan, std::size(wmv::kIntraScans)> scans{};
  for (size_t scan = 0; scan < scans.size(); ++scan) {
    std::ranges::transform(wmv::kIntraScans[scan], scans[scan].begin(),
                           [](int at) { return static_cast<uint8_t>(at % 8 * 8 + at / 8); });
  }
  return scans;
}();

// DQScale: 2^18 / i, rounded.
constexpr int kScaleBits = 18;
// The index is a DC step or a doubled quantiser and must stay below 64. Entry 0 stays 0, as there
// is no reciprocal for it.
constexpr auto kReciprocals = [] {
  std::array<int, 64> table{};
  for (int i = 1; i < 64; ++i) table[i] = ((1 << kScaleBits) + i / 2) / i;
  return table;
}();

constexpr int dc_step(int quant) { return quant <= 2 ? 2 * quant : wmv::dc_scale(quant); }

// Computes level * from / to, rounded, without a division. Level 10 from step 8 to step 6 gives
// (10 * 8 * 43691 + 131072) >> 18 = 13. The product needs 64 bits, since a large level times a
// large step and reciprocal overflows 32.
int16_t rescale(int16_t level, int from, int to) {
  return static_cast<int16_t>((int64_t{level} * from * kReciprocals[to] + (1 << (kScaleBits - 1))) >>
                              kScaleBits);
}

// Adds levels 1 to 7 of a row or column; false when they are all 0.
template <int ToStep>
bool add_prediction(int16_t* to, const int16_t* from, int from_step) {
  int any = 0;
#pragma GCC unroll 7
  for (int i = 1; i < 8; ++i) {
    // The test looks at the neighbour's levels and not at the sums, so a block whose own levels
    // cancel the prediction still counts as having AC.
    any |= from[i * from_step];
    to[i * ToStep] = static_cast<int16_t>(to[i * ToStep] + from[i * from_step]);
  }
  return any != 0;
}

void store_edges(kvc1td_acdc& predictors, const int16_t* levels, int column, int doubled_quant, int pattern) {
  constexpr int kRightBlocks[] = {1, 3, 4, 5}, kLowerBlocks[] = {2, 3, 4, 5};
  Edge& above = predictors.above[column];
  // The edge of the row above has to be saved before it is overwritten below, because it is the
  // corner of the next macroblock.
  predictors.corner = above;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    std::memcpy(predictors.left.levels[i], levels + kRightBlocks[i] * kBlockCoefficients,
                sizeof above.levels[i]);
#pragma GCC unroll 8
    for (int x = 0; x < 8; ++x) above.levels[i][x] = levels[kLowerBlocks[i] * kBlockCoefficients + 8 * x];
  }
  // A doubled quantiser other than 0 is what marks an edge as present; adapt() takes 0 for a
  // missing neighbour.
  above.doubled_quant = predictors.left.doubled_quant = static_cast<int16_t>(doubled_quant);
  above.pattern = predictors.left.pattern = static_cast<int16_t>(pattern);
}

// A raw plane has its flags among the macroblock's own bits, so the call must come at the flag's
// place in the stream. Otherwise no bits are consumed.
bool read_flag(BitReader& bits, const Bitplane& plane, int index) {
  return plane.raw ? bits.flag() : plane.bits[index];
}

}  // namespace

// The pointers lead into the stored edges, the adapted copy or the macroblock's own earlier
// blocks, so they hold for one block of one read() only. The step above is 1 in a stored edge and
// 8 within the macroblock, where a row runs across the columns.
struct MacroblockReader::Neighbours {
  const int16_t* left;  // its first column
  int corner_dc;
  const int16_t* above;  // its first row
  int above_step;
  bool only_above;
};

bool MacroblockReader::allocate() {
  kvc1td_acdc_delete(&predictors_);
  return kvc1td_acdc_create(&predictors_, sequence_.mb_w()) == 0;
}

// With all edges marked missing, nothing is predicted across the start of a slice.
void MacroblockReader::start_slice() {
  kvc1td_acdc_flush(&predictors_, sequence_.mb_w());
  escape_sizes_ = {};
}

// An own quantiser drops the picture's half step. With a picture quantiser of 5, a difference of 3
// gives 8, while 7 announces an absolute value in five more bits. False means a quantiser out of
// range, and read() then stops before it adapts any edge.
bool MacroblockReader::read_quantiser(BitReader& bits, Macroblock& mb) const {
  constexpr int kAbsolute = 7;
  int quant = picture_.alt_quant;
  bool own = false;
  switch (picture_.quant_source) {
    case QuantSource::kPicture: break;
    case QuantSource::kEdges:
      // The products collect the picture edges this macroblock touches, two of them in a corner;
      // one that is also in alt_edges is enough.
      own = picture_.alt_edges & ((mb.x == 0) * kLeftEdge | (mb.x == sequence_.mb_w() - 1) * kRightEdge |
                                  (mb.y == 0) * kTopEdge | (mb.y == sequence_.mb_h() - 1) * kBottomEdge);
      break;
    case QuantSource::kOneBit: own = bits.flag(); break;
    case QuantSource::kDifference:
      const int difference = static_cast<int>(bits.read(3));
      quant = difference == kAbsolute ? static_cast<int>(bits.read(5)) : picture_.quant + difference;
      own = true;
  }
  if (!own) quant = picture_.quant;
  mb.dequantiser = {quant, own ? 0 : picture_.half_step, picture_.uniform, dc_step(quant)};
  return quant >= kMinQuantiser && quant <= kMaxQuantiser;
}

// Brings a neighbour's levels to the current quantiser, or gives a missing one the default DC.
void MacroblockReader::adapt(Edge& edge, const Dequantiser& current) const {
  constexpr int kGreyDc = 1024;
  if (edge.doubled_quant == 0) {
    // For a DC step of 8 the default is (1024 + 4) / 8 = 128. The AC levels of a missing edge are
    // 0 already and stay so.
    const int dc = picture_.intra_offset ? 0 : (kGreyDc + current.dc_step / 2) / current.dc_step;
    for (auto& levels : edge.levels) levels[0] = static_cast<int16_t>(dc);
    return;
  }
  // An odd value and the even one after it belong to the same quantiser: 9 and 10 both give 5.
  // Such a pair differs in the AC scale but not in the DC step, hence the separate test for the DC
  // level.
  const int quant = (edge.doubled_quant + 1) / 2;
  for (auto& levels : edge.levels) {
    if (quant != current.quant) levels[0] = rescale(levels[0], dc_step(quant), current.dc_step);
    for (int i = 1; i < 8; ++i) levels[i] = rescale(levels[i], edge.doubled_quant, current.doubled_quant());
  }
}

bool MacroblockReader::read_ac_levels(BitReader& bits, const wmv::AcSet& set, const Scan& scan,
                                      int16_t* levels) {
  // The loop's own reader stays in registers as long as no call sees it.
  const auto escape = [&](BitReader& in_loop) {
    // The position has to be handed over in both directions: without the first copy the escape
    // would be read from an old place, without the second the loop would read its bits again.
    bits = in_loop;
    const RunLevel found = wmv::read_escape(bits, set, 1, [this](BitReader& from) {
      // The choice rests on the picture's quantiser, not the macroblock's, and a picture whose
      // macroblocks can differ counts as fine at any quantiser.
      const bool fine =
          picture_.quant < wmv::kFirstCoarseQuant || picture_.quant_source != QuantSource::kPicture;
      return escape_sizes_.read_event(from, fine, 2);
    });
    in_loop = bits;
    return found;
  };
  return read_coefficients(bits, set.codes(), {}, scan, 1, levels, escape) >= 0;
}

[[gnu::always_inline]] inline bool MacroblockReader::read_block(BitReader& bits, int block, bool coded,
                                                                bool predicts_ac, const Neighbours& near,
                                                                Macroblock& mb) {
  const bool chroma = block >= kLumaBlocks;
  int16_t* const levels = mb.levels[block];
  // The two finest quantisers refine the size with further bits.
  const int difference = wmv::read_dc_difference(bits, wmv::kDcCodes[picture_.dc_table][chroma],
                                                 std::max(3 - mb.dequantiser.quant, 0));
  const int left_dc = near.left[0], above_dc = near.above[0];
  // The larger change from the corner decides, and a tie goes to the left. With corner 90, left
  // 100 and above 120, 30 > 10 selects the block above.
  const bool from_above =
      near.only_above | (std::abs(above_dc - near.corner_dc) > std::abs(left_dc - near.corner_dc));
  // The mask is all ones or 0 and selects without a branch: 100 + (20 & -1) + 3 = 123 from above,
  // 100 + 0 + 3 = 103 from the left.
  levels[0] = static_cast<int16_t>(left_dc + ((above_dc - left_dc) & -int{from_above}) + difference);

  bool has_ac = coded;
  if (coded) {
    const int scan = predicts_ac ? wmv::kVerticalScan + from_above : wmv::kNormalScan;
    if (!read_ac_levels(bits, *picture_.ac_sets[chroma], kColumnScans[scan], levels)) return false;
  }
  // An uncoded block can gain AC levels here as well, so its flag depends on the prediction too.
  // The levels are added to what was read, which is why the block must have been cleared.
  if (predicts_ac) {
    has_ac |= from_above ? add_prediction<8>(levels, near.above, near.above_step)
                         : add_prediction<1>(levels, near.left, 1);
  }
  mb.blocks_with_ac |= has_ac * pattern_bit(block);
  return true;
}

bool MacroblockReader::read(BitReader& bits, Macroblock& mb) {
  // A DC level is overwritten for each block, so clearing is needed only after a macroblock that
  // had AC levels.
  if (std::exchange(mb.blocks_with_ac, 0) != 0) clear_blocks(mb.levels[0], kBlocks);
  if (mb.x == 0) kvc1td_acdc_mb_default(&predictors_, sequence_.mb_w());
  Edge &left = predictors_.left, &corner = predictors_.corner;
  const Edge* above = &predictors_.above[mb.x];

  const int index = mb.y * sequence_.mb_w() + mb.x;
  const int pattern =
      wmv::predict_pattern(wmv::kIntraPatterns.read(bits), left.pattern, corner.pattern, above->pattern);
  const bool predicts_ac = read_flag(bits, picture_.ac_prediction, index);
  mb.overlap = picture_.overlap == Overlap::kByMacroblock ? read_flag(bits, picture_.overlap_flags, index)
                                                          : picture_.overlap == Overlap::kAll;
  if (!read_quantiser(bits, mb)) return false;

  // The advanced profile has no default DC: a block with one neighbour takes that one.
  const bool lacks_left = sequence_.advanced && mb.x == 0;
  const bool only_above = lacks_left && above->doubled_quant != 0;
  const int doubled_quant = mb.dequantiser.doubled_quant();
  Edge adapted;
  // These two may be changed in place, since store_edges() replaces both. The edge above is copied
  // instead: it becomes the next macroblock's corner with its old quantiser, and levels changed
  // here would be scaled a second time.
  if (left.doubled_quant != doubled_quant) adapt(left, mb.dequantiser);
  if (corner.doubled_quant != doubled_quant) adapt(corner, mb.dequantiser);
  if (above->doubled_quant != doubled_quant) {
    adapt(adapted = *above, mb.dequantiser);
    above = &adapted;
  }

  const auto& own = mb.levels;
  // Asked for just before each block is read, since blocks 1 to 3 predict from levels that the
  // earlier blocks have only just received.
  const auto neighbours = [&](int block) -> Neighbours {
    switch (block) {
      case 0: return {left.levels[0], corner.levels[1][0], above->levels[0], 1, only_above};
      case 1: return {own[0], above->levels[0][0], above->levels[1], 1, false};
      case 2: return {left.levels[1], left.levels[0][0], own[0], 8, lacks_left};
      case 3: return {own[2], own[0][0], own[1], 8, false};
      default:
        return {left.levels[block - 2], corner.levels[block - 2][0], above->levels[block - 2], 1, only_above};
    }
  };
#pragma GCC unroll 6
  for (int block = 0; block < kBlocks; ++block) {
    if (!read_block(bits, block, pattern & pattern_bit(block), predicts_ac, neighbours(block), mb)) {
      // Marks the half-read block so that the next read() clears its levels.
      mb.blocks_with_ac |= pattern_bit(block);
      return false;
    }
  }
  store_edges(predictors_, mb.levels[0], mb.x, doubled_quant, pattern);
  return true;
}

}  // namespace kpix::vc1

int kvc1td_acdc_create(kvc1td_acdc* acdc, int mb_w) {
  kpix::Array<kvc1td_acdc_edge> above;
  // A width of 0 or less fails without an allocation. The left and corner edges are reset in
  // either case.
  const bool ok = mb_w > 0 && above.resize(mb_w);
  *acdc = {.above = above.release()};
  return ok ? 0 : -1;
}

void kvc1td_acdc_delete(kvc1td_acdc* acdc) {
  kpix::Array<kvc1td_acdc_edge>::adopt(std::exchange(acdc->above, nullptr), 0);
}

void kvc1td_acdc_flush(kvc1td_acdc* acdc, int mb_w) {
  std::fill_n(acdc->above, mb_w, kvc1td_acdc_edge{});
  kvc1td_acdc_mb_default(acdc, mb_w);
}

void kvc1td_acdc_mb_default(kvc1td_acdc* acdc, int) { acdc->left = acdc->corner = {}; }

void kvc1td_acdc_mb_intra_update(kvc1td_acdc* acdc, const int16_t* coef, int column, int doubled_quant) {
  // The coded pattern is stored as 0, as this interface has no argument for it.
  kpix::vc1::store_edges(*acdc, coef, column, doubled_quant, 0);
}
