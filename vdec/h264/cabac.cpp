// Syntax elements under CABAC: their binarisations and contexts (ITU-T H.264, 9.3.2 and 9.3.3.1).
#include "vdec/h264/macroblock_layer.hpp"

namespace kpix::h264 {
namespace {

// Table 9-34.
enum ContextIndex {
  kMbTypeContext = 3,
  kQpDeltaContext = 60,
  kChromaModeContext = 64,
  kPredictedModeContext = 68,
  kOtherModeContext = 69,
  kLumaPatternContext = 73,
  kChromaPatternContext = 77,
  kTransform8x8Context = 399
};

// The Exp-Golomb suffix of a level. No level that fits 16 bits comes near the limit.
[[gnu::always_inline]] inline int read_escape(BinDecoder& bins) {
  constexpr int kMaxLength = 24;
  int length = 0;
  while (length < kMaxLength && bins.bypass()) ++length;
  int value = 1;
  for (; length > 0; --length) value = 2 * value + static_cast<int>(bins.bypass());
  return value - 1;
}

// Where the context of significant_coeff_flag for the position after each one of an 8x8 block comes from, as
// an offset from the first: kHeld where both positions share one. On x86-64 a run of positions with one
// context keeps it in registers, since its bins would otherwise wait for it to pass through memory, from a
// store to a load. On 32-bit ARM the selects between two words would cost more instructions than they save.
#if defined(__x86_64__)
constexpr bool kHoldsRuns = true;
#else
constexpr bool kHoldsRuns = false;
#endif
constexpr uint8_t kHeld = kBlockContexts[kLuma8x8].level - kBlockContexts[kLuma8x8].significant;
inline constexpr auto kNextSignificant8x8 = [] {
  std::array<uint8_t, std::size(kSignificantIncrement8x8)> next{};
  for (size_t i = 0; i + 1 < next.size(); ++i) {
    const uint8_t after = kSignificantIncrement8x8[i + 1];
    next[i] = after == kSignificantIncrement8x8[i] ? kHeld : after;
  }
  next.back() = kHeld;
  return next;
}();

// Lists the positions that have a level, and counts them.
template <Category Kind>
[[gnu::always_inline]] inline size_t read_significance_map(BinDecoder& bins, Context* contexts,
                                                           uint8_t* __restrict positions) {
  constexpr BlockContexts kFirst = kBlockContexts[Kind];
  size_t count = 0;
  uint32_t i = 0;
  if constexpr (Kind == kLuma8x8 && kHoldsRuns) {
    Context* const significant = contexts + kFirst.significant;
    Context held = significant[0];
    for (; i < max_levels(Kind) - 1; ++i) {
      const uint32_t bin = bins.decision<BinDecoder::kLater>(held);
      significant[kSignificantIncrement8x8[i]] = held;
      // kHeld names a context that the map never writes, so that this load waits for no store.
      const Context next = significant[kNextSignificant8x8[i]];
      held = kNextSignificant8x8[i] == kHeld ? held : next;
      if (!bin) {
        bins.refill();
        continue;
      }
      if (bins.decision<BinDecoder::kLater>(kFirst.last + kLastIncrement8x8[i])) break;
      bins.refill();
      positions[count++] = i;
    }
  } else {
    // One test for fresh bits a position.
    for (; i < max_levels(Kind) - 1; ++i) {
      if (!bins.decision<BinDecoder::kLater>(kFirst.significant +
                                             (Kind == kLuma8x8 ? kSignificantIncrement8x8[i] : i))) {
        bins.refill();
        continue;
      }
      if (bins.decision<BinDecoder::kLater>(kFirst.last + (Kind == kLuma8x8 ? kLastIncrement8x8[i] : i))) {
        break;
      }
      bins.refill();
      positions[count++] = i;
    }
  }
  bins.refill();
  positions[count] = i;
  return count + 1;
}

// 7.3.5.3.3, behind coded_block_flag.
template <Category Kind>
[[gnu::noinline]] BinDecoder::Held read_levels(BinDecoder::Held held, Block<Kind> block,
                                               k264td_cabac& state) {
  constexpr uint32_t kFirst = kBlockContexts[Kind].level;
  constexpr int kLongestPrefix = 15;
  // 9.3.3.1.3. Steps 0 to 3 count the levels of 1 while there is no larger one, steps 4 to 7 the larger ones.
  static constexpr struct {
    uint8_t first_bin, other_bins, after_one, after_larger;
  } kSteps[] = {{1, 5, 1, 4}, {2, 5, 2, 4}, {3, 5, 3, 4}, {4, 5, 3, 4},
                {0, 6, 4, 5}, {0, 7, 5, 6}, {0, 8, 6, 7}, {0, 9, 7, 7}};
  constexpr size_t kAfterLarger = 4;

  BinDecoder bins(state, held);
  // Most blocks then take all their bits from the word, and the tests for fresh bits inside the loops below
  // seldom branch.
  bins.top_up();
  // No other name reaches these bytes, so that a store to them makes the compiler reload nothing.
  uint8_t* __restrict const positions = state.positions;
  size_t count = read_significance_map<Kind>(bins, state.contexts, positions);
  // And again for the levels, so that blocks with many of them take few refills as well.
  bins.top_up();
  size_t step = 0;
  const auto read_level = [&](Context & first) __attribute__((always_inline)) {
    int level = 1;
    // One test for fresh bits a level of 1.
    if (bins.decision<BinDecoder::kLater>(first)) {
      // One context for all the other bins, held in registers for them.
      Context& at = state.contexts[kFirst + kSteps[step].other_bins];
      Context context = at;
      for (level = 2; level < kLongestPrefix && bins.decision(context);) ++level;
      at = context;
      if (level == kLongestPrefix) level += read_escape(bins);
      step = kSteps[step].after_larger;
    } else {
      step = kSteps[step].after_one;
    }
    const int sign = -static_cast<int>(bins.bypass<BinDecoder::kLater>());
    bins.refill();
    block.put(positions[--count], (level ^ sign) - sign);
  };
  do {
    read_level(state.contexts[kFirst + kSteps[step].first_bin]);
  } while (count > 0 && step < kAfterLarger);
  if (count > 0) {
    // Once a level is larger than 1, each first bin has the same context, which stays in registers.
    Context first = state.contexts[kFirst];
    do {
      read_level(first);
    } while (count > 0);
    state.contexts[kFirst] = first;
  }
  return bins.held();
}

class Cabac {
 public:
  explicit Cabac(k264td_handle& decoder) : state_(decoder.cabac), bins_(state_) {}

  // Table 9-36.
  [[gnu::always_inline]] uint32_t mb_type(const Border& left, const Border& above) {
    const auto is_whole = [](const Border& mb) { return mb.mb_class >= MbClass::kIntra16x16; };
    if (!bins_.decision(kMbTypeContext + is_whole(left) + is_whole(above))) return kTypeNxN;
    if (bins_.terminate()) return kTypePcm;
    uint32_t type = 1 + 12 * bins_.decision(kMbTypeContext + 3);
    if (bins_.decision(kMbTypeContext + 4)) type += 4 + 4 * bins_.decision(kMbTypeContext + 5);
    type += 2 * bins_.decision(kMbTypeContext + 6);
    return type + bins_.decision(kMbTypeContext + 7);
  }

  [[gnu::always_inline]] const uint8_t* pcm_samples() {
    state_.bits.seek(bins_.position());
    const uint8_t* samples = take_pcm_samples(state_.bits);
    bins_.start();
    return samples;
  }

  [[gnu::always_inline]] bool transform_8x8(const Border& left, const Border& above) {
    return bins_.decision(kTransform8x8Context + (left.mb_class == MbClass::kIntra8x8) +
                          (above.mb_class == MbClass::kIntra8x8));
  }

  // While a macroblock's modes are read, the decoder holds the context of their first bins, so that each such
  // bin does not wait for a load from the table that the bin before has just written.
  [[gnu::always_inline]] void hold_modes() { predicted_mode_ = state_.contexts[kPredictedModeContext]; }
  [[gnu::always_inline]] void release_modes() { state_.contexts[kPredictedModeContext] = predicted_mode_; }

  [[gnu::always_inline]] int block_mode(int predicted) {
    if (bins_.decision(predicted_mode_)) return predicted;
    // The three bins share a context, which stays in registers for them.
    Context& at = state_.contexts[kOtherModeContext];
    Context context = at;
    uint32_t other = bins_.decision(context);
    other += 2 * bins_.decision(context);
    other += 4 * bins_.decision(context);
    at = context;
    return static_cast<int>(other) + (static_cast<int>(other) >= predicted);
  }

  [[gnu::always_inline]] uint32_t chroma_mode(const Border& left, const Border& above) {
    if (!bins_.decision(kChromaModeContext + (left.chroma_mode != 0) + (above.chroma_mode != 0))) return 0;
    if (!bins_.decision(kChromaModeContext + 3)) return 1;
    return 2 + bins_.decision(kChromaModeContext + 3);
  }

  [[gnu::always_inline]] int pattern(const Border& left, const Border& above) {
    const uint32_t a = left.pattern, b = above.pattern;
    uint32_t luma = quadrant_bit(a >> 1, b >> 2);
    luma |= quadrant_bit(luma, b >> 3) << 1;
    luma |= quadrant_bit(a >> 3, luma) << 2;
    luma |= quadrant_bit(luma >> 2, luma >> 1) << 3;
    if (!bins_.decision(kChromaPatternContext + (a >> 4 != 0) + 2 * (b >> 4 != 0))) {
      return static_cast<int>(luma);
    }
    const uint32_t has_ac = bins_.decision(kChromaPatternContext + 4 + (a >> 5) + 2 * (b >> 5));
    return static_cast<int>(luma | (kChromaDcOnly + has_ac) << 4);
  }

  void no_qp_delta() { state_.had_qp_delta = false; }

  [[gnu::always_inline]] int qp_delta() {
    state_.had_qp_delta = bins_.decision(kQpDeltaContext + state_.had_qp_delta);
    if (!state_.had_qp_delta) return 0;
    int code = 1;
    if (bins_.decision(kQpDeltaContext + 2)) {
      // All the bins from the third on share a context, which stays in registers for them.
      Context& at = state_.contexts[kQpDeltaContext + 3];
      Context context = at;
      for (code = 2; code <= kQpCount && bins_.decision(context);) ++code;
      at = context;
    }
    return code % 2 ? (code + 1) / 2 : -code / 2;
  }

  template <Category Kind>
  [[gnu::always_inline]] bool dc_block(Block<Kind> target, int plane, const Border& left,
                                       const Border& above) {
    return block(target, left.coded_dc >> plane & 1, above.coded_dc >> plane & 1);
  }

  // A neighbour only asks whether a block has levels, so 1 stands for their count.
  template <Category Kind>
  [[gnu::always_inline]] int block(Block<Kind> target, int left_count, int above_count) {
    if (!bins_.decision(kBlockContexts[Kind].coded + (left_count != 0) + 2 * (above_count != 0))) return 0;
    levels(target);
    return 1;
  }

  [[gnu::always_inline]] void block_8x8(Block<kLuma8x8> target, uint8_t* left_counts, uint8_t* above_counts) {
    std::memset(left_counts, 1, 2);
    std::memset(above_counts, 1, 2);
    levels(target);
  }

  // end_of_slice_flag, as k264td_cabac_mb reports it.
  [[gnu::always_inline]] int finish() {
    const bool last = bins_.terminate();
    bins_.save();
    return bins_.position() > state_.bits.bytes().size() * 8 ? kRefused : !last;
  }

 private:
  // The neighbours' bits are the lowest of each argument.
  [[gnu::always_inline]] uint32_t quadrant_bit(uint32_t left, uint32_t above) {
    return bins_.decision(kLumaPatternContext + 3 - (left & 1) - 2 * (above & 1));
  }

  template <Category Kind>
  [[gnu::always_inline]] void levels(Block<Kind> target) {
    bins_.take(read_levels(bins_.held(), target, state_));
  }

  k264td_cabac& state_;
  BinDecoder bins_;
  Context predicted_mode_;
};

// block_mode() reads the held context, which only a macroblock layer that finds hold_modes() takes and gives
// back.
static_assert(requires(Cabac & cabac) { cabac.hold_modes(); });

// 9.3.1.1.
void initialise(Context* context, std::span<const ContextInit> values, int qp) {
  for (const ContextInit& value : values) {
    const int state = std::clamp((value.m * qp >> 4) + value.n, 1, 126);
    *context++ = state < 64 ? make_context(63 - state, 0) : make_context(state - 64, 1);
  }
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

k264td_cabac* k264td_cabac_alloc() {
  Array<k264td_cabac> block;
  return block.resize(1) ? block.release() : nullptr;
}

void k264td_cabac_set(kcmn_bsr* r, k264td_cabac* cabac) {
  kcmn_bsr_skip_to_align8(r);
  cabac->bits = continue_reading(*r);
  cabac->had_qp_delta = false;
  BinDecoder bins(*cabac);
  bins.start();
  bins.save();
  kcmn_bsr_skip(r, 16);
}

void k264td_cabac_state_init(k264td_cabac* cabac, int, int qp, int) {
  initialise(cabac->contexts + kMbTypeContext, kInitFrom3, clip_qp(qp));
  initialise(cabac->contexts + kQpDeltaContext, kInitFrom60, clip_qp(qp));
  initialise(cabac->contexts + kTransform8x8Context, kInitFrom399, clip_qp(qp));
}

int k264td_cabac_mb(k264td_handle* instance, k264td_mb_ctx* mb, int*) {
  if (!instance->at_macroblock || !instance->pps->entropy_coding_mode_flag) return kRefused;
  MacroblockLayer<Cabac> layer(*instance, *mb);
  const int has_residual = layer.read_head();
  if (has_residual < 0) return kRefused;
  if (has_residual) layer.read_residual();
  return layer.entropy().finish();
}
