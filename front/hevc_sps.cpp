// The walk through an HEVC sequence parameter set (H.265, 7.3.2.2) to its bit depths and colour description.
#include <algorithm>
#include <cstdlib>

#include "common/bit_reader.hpp"
#include "common/bytes.hpp"
#include "front/kpix_hevc.h"

namespace kpix {
namespace {

// The picture order counts of a short-term reference picture set, relative to the current picture. They are
// in the order of the flags of a set predicted from it: the negative ones, then the positive, nearest first.
struct ReferenceSet {
  static constexpr uint32_t kMaxEachSide = 16;

  // 16 on each side, and one more for the 0 that `predict_set` appends.
  int64_t deltas[2 * kMaxEachSide + 1];
  uint32_t count = 0;
};

class SpsReader {
 public:
  SpsReader(const uint8_t* payload, int length) {
    kcmn_bsr_init(&bits_, payload, length, kpix_hevc_bs_flush);
  }

  // No element has a fixed place, so each one must be passed in order to reach the next. Failures
  // before the bit depths give 0; once they are known, a failing walk mostly still returns them.
  kpix_detail_bits run() {
    constexpr uint32_t kMaxSets = 64;
    skip(4);
    // The mask keeps the count at 0 to 7 whatever the read gives.
    const int sub_layers = static_cast<int>(read(3) & 7);
    skip(1);
    if (!pass_profiles(sub_layers)) return 0;
    ue();
    if (ue() == 3) skip(1);  // chroma_format_idc
    skip_ue(2);
    if (flag()) skip_ue(4);  // conformance window

    // Luma comes first in the stream. A failed `ue` wraps to 7, which is not taken for 10.
    const uint32_t luma_depth = 8 + ue(), chroma_depth = 8 + ue();
    const kpix_detail_bits depth = luma_depth == 10 && chroma_depth == 10 ? KPIX_DETAIL_HEVC_10_BIT : 0;
    const int order_count_bits = 4 + static_cast<int>(std::min(ue(), 12u));
    // Three values for each sub-layer, or for one alone, then six block size and depth values.
    // With `sub_layers` at 2 that is 15 or 9.
    skip_ue(3 * (flag() ? sub_layers + 1 : 1) + 6);
    // The second flag is in the stream only when the first is set, which the short circuit
    // follows.
    if (flag() && flag()) pass_scaling_lists();
    skip(2);
    if (flag()) {  // pcm_enabled_flag
      skip(8);
      skip_ue(2);
      skip(1);
    }

    const uint32_t sets = ue();
    if (sets == UINT32_MAX) return depth;
    if (sets > kMaxSets) return 0;
    if (!pass_reference_pictures(sets, order_count_bits)) return depth;
    skip(2);
    return flag() && vui_says_hdr() ? depth | KPIX_DETAIL_HEVC_HDR : depth;
  }

 private:
  uint32_t read(int count) { return kcmn_bsr_read(&bits_, count); }
  bool flag() { return read(1) == 1; }
  void skip(int count) { kcmn_bsr_skip(&bits_, count); }
  uint32_t ue() { return kpix_hevc_bs_read_ue(&bits_); }

  void skip_ue(int count) {
    for (; count > 0; --count) ue();
  }

  // 7.3.3.
  bool pass_profiles(int sub_layers) {
    kpix_hevc_profile_tier_level(&bits_, 1, 1);
    if (sub_layers == 0) return true;
    const uint32_t present = read(2 * sub_layers);
    // The flag pairs are filled up to 16 bits with zeros: two sub-layers have 4 bits of flags and
    // 12 of zeros.
    if (read(16 - 2 * sub_layers) != 0) return false;
    for (int i = sub_layers - 1; i >= 0; --i) {
      // The first sub-layer's pair is the highest. For two sub-layers and 1101, the first has
      // profile and level, the second a level alone.
      kpix_hevc_profile_tier_level(&bits_, present >> 2 * i & 2, present >> 2 * i & 1);
    }
    return true;
  }

  // 7.3.4.
  void pass_scaling_lists() {
    for (int size_id = 0; size_id < 4; ++size_id) {
      // The two larger sizes have an extra DC value. Signed codes are as long as unsigned ones, so
      // `skip_ue` passes both.
      const int coefficients = (size_id == 0 ? 16 : 64) + (size_id > 1);
      for (int matrix = 0; matrix < (size_id == 3 ? 2 : 6); ++matrix) skip_ue(flag() ? coefficients : 1);
    }
  }

  bool pass_reference_pictures(uint32_t sets, int order_count_bits) {
    constexpr uint32_t kMaxLongTerm = 32;
    ReferenceSet set;
    for (uint32_t i = 0; i < sets; ++i) {
      // One `set` serves the whole loop, since each may be predicted from the one before. The
      // first has no prediction flag, so `i > 0` must be tested before `flag()`.
      if (!(i > 0 && flag() ? predict_set(set) : read_set(set))) return false;
    }
    const uint32_t long_term = flag() ? ue() : 0;
    if (long_term > kMaxLongTerm) return false;
    skip(static_cast<int>(long_term) * (order_count_bits + 1));
    return true;
  }

  // 7.3.7.
  bool read_set(ReferenceSet& set) {
    const uint32_t negative = ue(), positive = ue();
    // Keeps the writes below inside `deltas`, and refuses a failed `ue` too.
    if (std::max(negative, positive) > ReferenceSet::kMaxEachSide) return false;
    set.count = 0;
    for (const int sign : {-1, 1}) {
      int64_t delta = 0;
      for (uint32_t left = sign < 0 ? negative : positive; left > 0; --left) {
        // Codes are gaps less one, added up from 0 on each side: negative codes 0 and 1 give -1
        // and -3.
        set.deltas[set.count++] = delta += sign * (int64_t{ue()} + 1);
        skip(1);
      }
    }
    return true;
  }

  // 7.4.8, equations 7-61 and 7-62.
  bool predict_set(ReferenceSet& set) {
    // The copy needs a free slot for the appended 0.
    if (set.count == std::size(set.deltas)) return false;
    const int sign = flag() ? -1 : 1;
    const int64_t shift = sign * (int64_t{ue()} + 1);
    ReferenceSet previous = set;
    previous.deltas[previous.count++] = 0;
    set.count = 0;
    for (const int64_t old_delta : std::span(previous.deltas, previous.count)) {
      const int64_t delta = old_delta + shift;
      // The second flag is read only when the first is 0, and both before the test for 0, or the
      // reader would lose its place. With a shift of -1, the set -1, -3 and the appended 0 become
      // -2, -4 and -1, stored as -1, -2, -4.
      if (!(flag() || flag()) || delta == 0) continue;
      int64_t* at = set.deltas + set.count++;
      for (; at > set.deltas && rank(at[-1]) > rank(delta); --at) at[0] = at[-1];
      *at = delta;
    }
    return true;
  }

  // False sorts before true, so -4 ranks ahead of 1; within a side the smaller distance wins.
  static std::pair<bool, int64_t> rank(int64_t delta) { return {delta > 0, std::abs(delta)}; }

  // E.2.1.
  bool vui_says_hdr() {
    constexpr uint32_t kExtendedAspect = 255, kBt2020 = 9, kPerceptualQuantiser = 16;
    if (flag() && read(8) == kExtendedAspect) skip(32);
    if (flag()) skip(1);  // overscan
    if (!flag()) return false;
    skip(4);
    return flag() && read(8) == kBt2020 && read(8) == kPerceptualQuantiser;
  }

  kcmn_bsr bits_ = {};
};

}  // namespace
}  // namespace kpix

using namespace kpix;

kpix_detail_bits kpix_hevc_sps_dec(const uint8_t** payload, int len) {
  return SpsReader(*payload, len).run();
}

int kpix_hevc_bs_flush(kcmn_bsr* r, int nbytes) {
  r->bit_buf = 0;
  r->bit_count = 0;
  while (r->bit_count < 8 * std::min(nbytes, 4) && r->len > 0 && r->cur <= r->last) {
    const Bytes rest(r->cur, r->last + 1);
    if (rest.size() > 5 && (has_text(rest, "\0\0\1") || has_text(rest, "\0\0\0\1"))) {
      // Moving `last` back makes the start code the end of the data for later calls as well.
      r->last = r->cur - 1;
      break;
    }
    take_unescaped_byte(*r);
  }
  return r->bit_count > 0 ? 0 : -1;
}

void kpix_hevc_profile_tier_level(kcmn_bsr* r, int profile_present, int level_present) {
  kcmn_bsr_skip(r, (profile_present ? 88 : 0) + (level_present ? 8 : 0));
}

// Exp-Golomb: 00101 has two zeros and the suffix 01, so 3 + 1 = 4. `UINT32_MAX` marks the end of
// data or 32 zeros.
uint32_t kpix_hevc_bs_read_ue(kcmn_bsr* r) {
  for (int zeros = 0; zeros < 32; ++zeros) {
    const int bit = kcmn_bsr_read1(r);
    if (bit < 0) break;
    if (bit == 0) continue;
    const uint32_t suffix = zeros > 0 ? kcmn_bsr_read(r, zeros) : 0;
    return suffix == UINT32_MAX ? suffix : (1u << zeros) - 1 + suffix;
  }
  return UINT32_MAX;
}

int bs_is_more_rbsp_data(const kcmn_bsr* r) {
  // Unread bits are rounded up to bytes: 9 bits look two bytes before `cur`. Without loaded bits,
  // `cur` is not touched.
  return r->bit_count > 0 && r->cur[-((r->bit_count + 7) / 8)] != 0x80;
}
