// The arithmetic of every resizer: a run of output columns, planned once and then made row after row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.hpp"
#include "imgp/resize/axis.hpp"

namespace kpix::imgp::resize {

// What a width counts. Each byte is a component of its own, unless the unit is a 5-6-5 word.
struct Unit {
  int bytes;
  bool is_565 = false;
};

inline constexpr Unit k8b{1}, k8b8b{2}, k5b6b5b{2, true}, k8b8b8b{3}, k8b8b8b8b{4};

// out = combine(the same component of each of `units`), for every component.
template <class Combine, class... Units>
void combine_components(Unit unit, uint8_t* out, Combine combine, Units... units) {
  if (!unit.is_565) {
    for (int k = 0; k < unit.bytes; ++k) out[k] = static_cast<uint8_t>(combine(units[k]...));
    return;
  }
  const auto field = [&](int shift, uint32_t mask) {
    return combine((load_le<uint16_t>(units) >> shift & mask)...) << shift;
  };
  store_le<uint16_t>(out, static_cast<uint16_t>(field(11, 31) | field(5, 63) | field(0, 31)));
}

// How a strip finishes its outputs.
struct Blend {
  // What the weights of every row tap add up to. 1 says that each output reads a single row.
  uint32_t row_total = 2;
  uint32_t rounding = 0;
  bool swaps_pairs = false;
};

inline constexpr Blend kSingleRow{.row_total = 1};

class Strip {
 public:
  // A whole number of units and of vectors, and few enough for the plan to stay in the first-level cache.
  static constexpr int kMaxBytes = 384;

  explicit Strip(Unit unit, Blend blend = {}) : unit_(unit), blend_(blend) {}

  // Takes the next `count` taps of `columns`, for at most kMaxBytes of output.
  template <class Columns>
  void plan(Columns& columns, int count) {
    count_ = count;
    for (int x = 0; x < count; ++x) taps_[x] = columns.next();
    prepare();
  }

  // The source columns that the strip reads.
  int first_byte() const { return first_column_ * unit_.bytes; }
  int first_column() const { return first_column_; }
  int columns() const { return columns_; }

  // Makes the strip's part of one output row from the two source rows of `row`, each given from
  // first_column() on.
  void run(const uint8_t* upper, const uint8_t* lower, const Tap& row, uint8_t* out) const;

  // The same from any source whose at(byte column, row) gives the address of a unit. `origin` is
  // where first_column() lies in it.
  template <class Samples>
  void run_by_unit(const Samples& source, int origin, const Tap& row, uint8_t* out) const {
    for (int x = 0; x < count_; ++x, out += unit_.bytes) {
      const Tap tap = taps_[x];
      const auto store = [&](auto combine) {
        const int left = (origin + tap.at) * unit_.bytes, right = (origin + tap.next) * unit_.bytes;
        combine_components(unit_, out, combine, source.at(left, row.at), source.at(right, row.at),
                           source.at(left, row.next), source.at(right, row.next));
      };
      if (is_average_) {
        store([](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a + b + c + d) / 4; });
      } else {
        store([&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return weigh(tap, row, a, b, c, d); });
      }
      if (blend_.swaps_pairs) std::swap(out[0], out[1]);
    }
  }

 private:
  static constexpr int kVectorBytes = 16;
  static constexpr int kGroupBytes = kVectorBytes / 2;
  static constexpr int kMaxGroups = kMaxBytes / kGroupBytes;
  static constexpr int kMaxWindows = 8;

  // Eight output bytes. Their sixteen inputs from one source row are picked out of a few vector loads, the
  // windows, so one loop serves every ratio and every byte-wise unit.
  struct Group {
    alignas(kVectorBytes) uint8_t picks[kMaxWindows][kVectorBytes];
    int32_t windows[kMaxWindows];
    uint16_t weights[kGroupBytes];
    uint16_t next_weights[kGroupBytes];
    uint16_t reciprocals[kGroupBytes];
  };

  uint32_t weigh(const Tap& tap, const Tap& row, uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    const uint32_t upper = a * tap.weight + b * tap.next_weight, lower = c * tap.weight + d * tap.next_weight;
    const uint32_t sum = blend_.row_total == 1 ? upper : upper * row.weight + lower * row.next_weight;
    return (sum + blend_.rounding) / ((tap.weight + tap.next_weight) * blend_.row_total);
  }

  void prepare();
  bool prepare_group(Group& group, int first_byte, int source_bytes);
  template <class Finish>
  void for_each_group(uint8_t* out, Finish finish) const;
  template <int kWindows>
  void average(const uint8_t* upper, const uint8_t* lower, uint8_t* out) const;
  void weigh(const uint8_t* upper, const uint8_t* lower, const Tap& row, uint8_t* out) const;

  Unit unit_;
  Blend blend_;
  int count_ = 0;
  int first_column_ = 0;
  int columns_ = 0;
  int windows_ = 0;  // the most that a group needs; 0 when vectors cannot make this strip
  bool is_average_ = false;
  Tap taps_[kMaxBytes];  // counted from first_column_
  Group groups_[kMaxGroups];
};

// `bytes` of one output row from the two source rows of `row`, column for column.
void blend_rows(Unit unit, const uint8_t* upper, const uint8_t* lower, const Tap& row, int bytes,
                uint8_t* out);

}  // namespace kpix::imgp::resize
