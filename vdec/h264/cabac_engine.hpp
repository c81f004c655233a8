// The arithmetic decoder (ITU-T H.264, 9.3.1.2 and 9.3.3.2).
#pragma once

#include <array>
#include <bit>

#include "common/bit_reader.hpp"
#include "vdec/h264/cabac_tables.hpp"

namespace kpix::h264 {

// A context variable. It carries its row of rangeTabLPS, so that a bin waits for no table.
struct alignas(8) Context {
  uint32_t lps_ranges;
  uint32_t state;  // pStateIdx, then valMPS twice
};

constexpr Context make_context(int state, int mps) {
  return {std::bit_cast<uint32_t>(std::to_array(kRangeLps[state])),
          static_cast<uint32_t>(state * 4 + mps * 3)};
}

// By Context::state with the bin in its lowest bit.
inline constexpr auto kNextContext = [] {
  std::array<Context, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const int state = i / 4, mps = i / 2 % 2;
    table[i] = i % 2 == mps ? make_context(kNextStateMps[state], mps)
                            : make_context(kNextStateLps[state], state == 0 ? !mps : mps);
  }
  return table;
}();

}  // namespace kpix::h264

struct k264td_cabac {
  size_t offset;
  uint32_t range;
  bool had_qp_delta;
  kpix::BitReader bits;
  kpix::h264::Context contexts[436];
};

namespace kpix::h264 {

// Works on a copy of the state's offset and range, which stays in registers until save().
//
// The offset word holds a spare bit, the 9 bits of codIOffset, the bits that follow in the stream, and a 1
// that marks their end. Half a word is added whenever the mark has left the lower half.
class BinDecoder {
 public:
  explicit BinDecoder(k264td_cabac& state) : state_(state) { restore(); }

  void restore() {
    offset_ = state_.offset;
    range_ = state_.range;
  }

  void save() const {
    state_.offset = offset_;
    state_.range = range_;
  }

  // Starts at the reader's position.
  void start() {
    offset_ = refilled(Word{1} << (kWordBits - 2), state_.bits);
    range_ = kFirstRange;
  }

  // The position behind the last bit that has entered codIOffset.
  size_t position() const { return state_.bits.position() - (kScale - 1 - std::countr_zero(offset_)); }

  [[gnu::always_inline]] uint32_t decision(uint32_t index) {
    Context& context = state_.contexts[index];
    const uint32_t lps_range = context.lps_ranges >> (range_ >> 3 & 24) & 0xFF;
    range_ -= lps_range;
    const uint32_t outcome = context.state ^ take_upper_part(lps_range);
    context = kNextContext[outcome];
    renormalise();
    return outcome & 1;
  }

  [[gnu::always_inline]] uint32_t bypass() {
    shift_in(1);
    return take_upper_part(range_);
  }

  // A 1 ends the arithmetic code.
  [[gnu::always_inline]] bool terminate() {
    range_ -= 2;
    if (offset_ >= Word{range_} << kScale) return true;
    renormalise();
    return false;
  }

 private:
  using Word = size_t;
  static constexpr int kWordBits = 8 * sizeof(Word);
  static constexpr int kHalfBits = kWordBits / 2;
  static constexpr int kRangeBits = 9;
  static constexpr int kScale = kWordBits - 1 - kRangeBits;
  static constexpr uint32_t kFirstRange = 510;

  // 1 when the offset lies beyond the range, which then gives way to `upper_range`. A branch here would be
  // mispredicted for every less probable bin.
  [[gnu::always_inline]] uint32_t take_upper_part(uint32_t upper_range) {
    const Word rest = offset_ - (Word{range_} << kScale);
    const auto lower = static_cast<Word>(static_cast<std::make_signed_t<Word>>(rest) >> (kWordBits - 1));
    offset_ = rest + (Word{range_} << kScale & lower);
    range_ = upper_range ^ ((upper_range ^ range_) & static_cast<uint32_t>(lower));
    return static_cast<uint32_t>(lower) + 1;
  }

  [[gnu::always_inline]] void renormalise() {
    const int shift = __builtin_clz(range_) - (32 - kRangeBits);
    range_ <<= shift;
    shift_in(shift);
  }

  [[gnu::always_inline]] void shift_in(int count) {
    offset_ <<= count;
    if (__builtin_expect(offset_ << kHalfBits == 0, 0)) offset_ = refilled(offset_, state_.bits);
  }

  [[gnu::noinline]] static Word refilled(Word offset, BitReader& bits) {
    const Word fresh = Word{bits.read(kHalfBits)} * 2 + 1 - (Word{1} << kHalfBits);
    return offset + (fresh << (std::countr_zero(offset) - kHalfBits));
  }

  k264td_cabac& state_;
  Word offset_;
  uint32_t range_;
};

}  // namespace kpix::h264
