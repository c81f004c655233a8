/*
 * Turns rows of source bytes into rows of resized output with 16-byte vector arithmetic. prepare()
 * runs once per plan: it rebases the taps on the leftmost column read, decides whether plain
 * averaging will do, and builds one Group per eight output bytes. run() then makes a row from that
 * plan and changes none of it. A strip that the groups cannot express has windows_ at 0, which
 * sends run() to the per-unit code in the header. blend_rows() needs no plan, since it mixes two
 * rows column for column.
 */
#include "imgp/resize/strip.hpp"

#include <algorithm>
#include <cstring>

#include <hwy/highway.h>

// For lambdas.
#define INLINED __attribute__((always_inline))

namespace kpix::imgp::resize {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<uint8_t> kBytes;
constexpr hn::Full64<uint8_t> kHalfBytes;
constexpr hn::Full128<uint16_t> kWords;
using Words = hn::Vec128<uint16_t>;

// An index with its top bit set makes TableLookupBytesOr0 give zero, so a window adds nothing to
// the bytes that another window supplies.
constexpr uint8_t kPickNothing = 0x80;

// The factor whose high product divides every weighted sum of bytes by `total` exactly, or 0 if none does.
uint16_t reciprocal_of(uint32_t total, uint32_t rounding) {
  // The reciprocal is 65536 / total rounded up. Its excess, times the largest sum, must stay below
  // 65536 or some quotient comes out one too high. For a total of 3 it is 21846, the excess is 2
  // and 765 * 2 passes; for 100 it is 656, the excess is 64 and 25500 * 64 fails.
  constexpr uint32_t kOne = 1 << 16;
  // A total of 1 would need the factor 65536, which does not fit in 16 bits.
  if (total < 2 || total > UINT8_MAX) return 0;
  const uint32_t reciprocal = (kOne + total - 1) / total;
  const uint32_t largest_sum = UINT8_MAX * total + rounding;
  return largest_sum * (reciprocal * total - kOne) < kOne ? static_cast<uint16_t>(reciprocal) : 0;
}

Words low_bytes(Words pairs) { return hn::And(pairs, hn::Set(kWords, UINT8_MAX)); }
Words high_bytes(Words pairs) { return hn::ShiftRight<8>(pairs); }
Words all_words(uint32_t value) { return hn::Set(kWords, static_cast<uint16_t>(value)); }

void store_words(Words words, uint8_t* out) {
  // The demotion saturates signed words, so a word of 0x8000 or more would be stored as 0.
  // Finished outputs lie far below that.
  const hn::Full128<int16_t> signed_words;
  hn::StoreU(hn::DemoteTo(kHalfBytes, hn::BitCast(signed_words, words)), kHalfBytes, out);
}

// The two inputs of each of a group's outputs, side by side.
template <class Group>
HWY_INLINE Words pick(const Group& group, int windows, const uint8_t* row) {
  // Each window is one unaligned 16-byte load, shuffled so that its bytes land in their final
  // places. As an input is picked by exactly one window, OR joins them.
  const auto window = [&](int k) {
    return hn::TableLookupBytesOr0(hn::LoadU(kBytes, row + group.windows[k]),
                                   hn::Load(kBytes, group.picks[k]));
  };
  auto picked = window(0);
#pragma GCC unroll 4
  for (int k = 1; k < windows; ++k) picked = hn::Or(picked, window(k));
  return hn::BitCast(kWords, picked);
}

// Lets run_by_unit() read two plain row pointers: y is 0 for the upper row and 1 for the lower.
struct TwoRows {
  const uint8_t* rows[2];
  const uint8_t* at(int x, int y) const { return rows[y] + x; }
};

}  // namespace

void Strip::prepare() {
  const std::span taps(taps_, count_);
  first_column_ = INT_MAX;
  for (const Tap& tap : taps) first_column_ = std::min({first_column_, tap.at, tap.next});
  columns_ = windows_ = 0;
  // Equal weights cancel out, so 3 and 3 give the same result as 1 and 1 and the weights need not
  // be stored.
  is_average_ = blend_.row_total <= 2 && blend_.rounding == 0;
  for (Tap& tap : taps) {
    tap.at -= first_column_;
    tap.next -= first_column_;
    columns_ = std::max({columns_, tap.at + 1, tap.next + 1});
    is_average_ &= tap.weight == tap.next_weight;
  }
  const int bytes = count_ * unit_.bytes, source_bytes = columns_ * unit_.bytes;
  // A window loads 16 bytes and a group stores 8, so a narrower source or output would be overrun.
  // The fields of a 5-6-5 word cross byte borders and cannot be picked as bytes.
  if (unit_.is_565 || bytes < kGroupBytes || source_bytes < kVectorBytes) return;
  // The last group overlaps the one before it rather than pass the end of the row.
  for (int first = 0; first < bytes; first += kGroupBytes) {
    // For 20 output bytes the groups start at 0, 8 and 12. for_each_group() stores at the same
    // places, so the two must change together.
    if (!prepare_group(groups_[first / kGroupBytes], std::min(first, bytes - kGroupBytes), source_bytes)) {
      // Earlier groups may have raised windows_ already; only 0 selects the per-unit code.
      windows_ = 0;
      return;
    }
  }
}

bool Strip::prepare_group(Group& group, int first_byte, int source_bytes) {
  constexpr int kPicked = INT_MAX;
  int inputs[kVectorBytes];
  int column = first_byte / unit_.bytes, component = first_byte % unit_.bytes;
  for (int k = 0; k < kGroupBytes; ++k) {
    const Tap& tap = taps_[column];
    // The even entry comes from the tap's first column and the odd one from its second, which
    // become the low and high byte of a word. The XOR exchanges components 0 and 1 when pairs are
    // swapped.
    inputs[2 * k] = tap.at * unit_.bytes + (component ^ blend_.swaps_pairs);
    inputs[2 * k + 1] = tap.next * unit_.bytes + (component ^ blend_.swaps_pairs);
    if (!is_average_) {
      group.weights[k] = static_cast<uint16_t>(tap.weight);
      group.next_weights[k] = static_cast<uint16_t>(tap.next_weight);
      group.reciprocals[k] =
          reciprocal_of((tap.weight + tap.next_weight) * blend_.row_total, blend_.rounding);
      if (group.reciprocals[k] == 0) return false;
    }
    if (++component == unit_.bytes) {
      component = 0;
      ++column;
    }
  }

  std::memset(group.picks, kPickNothing, sizeof group.picks);
  int lowest = *std::min_element(inputs, inputs + kVectorBytes);
  // pick() loads as many windows as the neediest group has, so unused entries also need a start
  // that can be loaded.
  std::fill_n(group.windows, kMaxWindows, std::min(lowest, source_bytes - kVectorBytes));
  for (int used = 0; lowest != kPicked; windows_ = std::max(windows_, ++used)) {
    if (used == kMaxWindows) return false;
    // Windows are chosen greedily from the lowest input still unpicked. Inputs 0, 1, 4, 5 up to
    // 28, 29 take windows at 0 and 16. With 30 source bytes the second moves back to 14, where it
    // still reaches byte 29.
    const int start = group.windows[used] = std::min(lowest, source_bytes - kVectorBytes);
    lowest = kPicked;
    for (int k = 0; k < kVectorBytes; ++k) {
      if (inputs[k] != kPicked && inputs[k] - start < kVectorBytes) {
        group.picks[used][k] = static_cast<uint8_t>(inputs[k] - start);
        inputs[k] = kPicked;
      }
      lowest = std::min(lowest, inputs[k]);
    }
  }
  return true;
}

template <class Finish>
void Strip::for_each_group(uint8_t* out, Finish finish) const {
  // The last store ends exactly at the end of the row and may rewrite bytes of the group before it
  // with equal values. This needs at least eight output bytes, which prepare() has checked.
  uint8_t* const last = out + count_ * unit_.bytes - kGroupBytes;
  const Group* group = groups_;
  for (; out < last; out += kGroupBytes) store_words(finish(*group++), out);
  store_words(finish(*group), last);
}

// kWindows is 0 for any number of them.
template <int kWindows>
void Strip::average(const uint8_t* upper, const uint8_t* lower, uint8_t* out) const {
  const auto sum = [windows = windows_](const Group& group, const uint8_t* row) INLINED {
    const Words pairs = pick(group, kWindows ? kWindows : windows, row);
    return hn::Add(low_bytes(pairs), high_bytes(pairs));
  };
  // With one row counted twice, (2 * s) >> 2 equals s >> 1, so the second set of loads can be left
  // out.
  if (upper == lower) {
    for_each_group(out, [=](const Group& group) INLINED { return hn::ShiftRight<1>(sum(group, upper)); });
  } else {
    for_each_group(out, [=](const Group& group) INLINED {
      return hn::ShiftRight<2>(hn::Add(sum(group, upper), sum(group, lower)));
    });
  }
}

void Strip::weigh(const uint8_t* upper, const uint8_t* lower, const Tap& row, uint8_t* out) const {
  const Words weight = all_words(row.weight), next_weight = all_words(row.next_weight);
  const Words rounding = all_words(blend_.rounding);
  const bool is_single_row = blend_.row_total == 1;
  const auto sum = [windows = windows_](const Group& group, const uint8_t* from) INLINED {
    const Words pairs = pick(group, windows, from);
    // Mul keeps the low 16 bits. The products fit because reciprocal_of() refused totals above
    // 255, provided that the row weights add up to row_total.
    return hn::Add(hn::Mul(low_bytes(pairs), hn::LoadU(kWords, group.weights)),
                   hn::Mul(high_bytes(pairs), hn::LoadU(kWords, group.next_weights)));
  };
  for_each_group(out, [=](const Group& group) INLINED {
    Words total = sum(group, upper);
    if (!is_single_row) total = hn::Add(hn::Mul(total, weight), hn::Mul(sum(group, lower), next_weight));
    // Tap weights 1 and 2 with row weights 3 and 1 total 12, whose reciprocal is 5462. Inputs of
    // 100 sum to 1200, and 1200 * 5462 >> 16 is 100.
    return hn::MulHigh(hn::Add(total, rounding), hn::LoadU(kWords, group.reciprocals));
  });
}

void Strip::run(const uint8_t* upper, const uint8_t* lower, const Tap& row, uint8_t* out) const {
  // The rows already begin at first_column_, hence the origin of 0, and the new tap names them 0
  // and 1 in place of their source row numbers.
  if (windows_ == 0) return run_by_unit(TwoRows{upper, lower}, 0, {0, 1, row.weight, row.next_weight}, out);
  if (!is_average_) return weigh(upper, lower, row, out);
  switch (windows_) {
    case 1: return average<1>(upper, lower, out);
    case 2: return average<2>(upper, lower, out);
    case 3: return average<3>(upper, lower, out);
    case 4: return average<4>(upper, lower, out);
    default: return average<0>(upper, lower, out);
  }
}

void blend_rows(Unit unit, const uint8_t* upper, const uint8_t* lower, const Tap& row, int bytes,
                uint8_t* out) {
  if (upper == lower) {
    std::memcpy(out, upper, bytes);
    return;
  }
  constexpr int kStep = 8;
  const uint32_t total = row.weight + row.next_weight;
  const uint16_t reciprocal = reciprocal_of(total, 0);
  // Here bytes must be a whole number of units, as the loop writes entire units. A total of 1 also
  // comes this way, having no 16-bit reciprocal.
  if (unit.is_565 || reciprocal == 0 || bytes < kStep) {
    const auto mix = [=](uint32_t a, uint32_t b) { return (a * row.weight + b * row.next_weight) / total; };
    for (int x = 0; x < bytes; x += unit.bytes) combine_components(unit, out + x, mix, upper + x, lower + x);
    return;
  }
  const Words weight = all_words(row.weight), next_weight = all_words(row.next_weight);
  const Words factor = all_words(reciprocal);
  for (int next = 0; next < bytes; next += kStep) {
    // The final step moves back to end with the row, so some bytes are blended twice. The output
    // must therefore not be one of the source rows.
    const int x = std::min(next, bytes - kStep);
    const Words a = hn::PromoteTo(kWords, hn::LoadU(kHalfBytes, upper + x));
    const Words b = hn::PromoteTo(kWords, hn::LoadU(kHalfBytes, lower + x));
    store_words(hn::MulHigh(hn::Add(hn::Mul(a, weight), hn::Mul(b, next_weight)), factor), out + x);
  }
}

}  // namespace kpix::imgp::resize
