// The arithmetic decoder (ITU-T H.264, 9.3.1.2 and 9.3.3.2).
#pragma once

#include <array>
#include <bit>

#include "common/bit_reader.hpp"
#include "vdec/h264/cabac_tables.hpp"

namespace kpix::h264 {

inline constexpr int kContextStates = 64;

// A context variable. It carries its row of rangeTabLPS, so that a bin waits for no table. Its state leaves
// room behind each pStateIdx, so that adding 1 for a less probable bin flips the lowest bit, valMPS, to that
// bin.
#if defined(__x86_64__)
// One word. Bits 0 to 8 hold the state, bits 16 + 4 qCodIRangeIdx on the shift that renormalises that
// rangeTabLPS, and bits 55 - 8 qCodIRangeIdx on the range itself: shifting the word by 8 qCodIRangeIdx
// moves it to the place of codIRange.
struct alignas(8) Context {
  uint64_t bits;
};

inline constexpr uint32_t kStateBits = 0x1FF;

constexpr Context make_context(int state, int mps) {
  uint64_t bits = static_cast<uint64_t>(2 * state + mps * (2 * kContextStates + 1));
  for (int i = 0; i < 4; ++i) {
    const uint8_t range = kRangeLps[state][i];
    bits |= uint64_t(std::countl_zero(uint16_t{range}) - 7u) << (16 + 4 * i) | uint64_t{range}
                                                                                   << (55 - 8 * i);
  }
  return {bits};
}

constexpr uint32_t state_of(Context context) { return context.bits & kStateBits; }
#else
struct alignas(8) Context {
  uint32_t lps_ranges;
  uint32_t state;
};

constexpr Context make_context(int state, int mps) {
  return {std::bit_cast<uint32_t>(std::to_array(kRangeLps[state])),
          static_cast<uint32_t>(2 * state + mps * (2 * kContextStates + 1))};
}

constexpr uint32_t state_of(Context context) { return context.state; }
#endif

// By Context::state, plus 1 after a less probable bin.
inline constexpr auto kNextContext = [] {
  std::array<Context, 4 * kContextStates + 1> table{};
  for (int i = 0; i < 2 * kContextStates; ++i) {
    const int state = i / 2, mps = i % 2;
    const uint32_t at = state_of(make_context(state, mps));
    table[at] = make_context(kNextStateMps[state], mps);
    table[at + 1] = make_context(kNextStateLps[state], state == 0 ? !mps : mps);
  }
  return table;
}();

}  // namespace kpix::h264

struct k264td_cabac {
  size_t gap, range;
  bool had_qp_delta;
  kpix::BitReader bits;
  kpix::h264::Context contexts[436];
  // Where a block's levels lie, in the order of its significance map. It stays here rather than in the frame
  // of each block's call, which would cost that call a guard on its stack.
  uint8_t positions[64];
};

namespace kpix::h264 {

// Works on a copy of the state's first two words, which stays in registers until save().
//
// The range fills the top 9 bits of its word. In place of codIOffset stands its gap to the top of the range,
// which a less probable bin's share can be compared with at once. Below the gap's 9 bits come the next bits
// of the stream, inverted, and a 1 that marks their end. When the mark leaves the lowest kTestedBits, the
// word is filled up below it.
class BinDecoder {
 public:
  explicit BinDecoder(k264td_cabac& state) : state_(state) { restore(); }

  // Both words as one integer of twice their width, which a call takes and returns in registers under the
  // x86-64 and the 32-bit ARM procedure call standards alike: a block's reader passes through no memory.
#if defined(__SIZEOF_INT128__) && __SIZEOF_POINTER__ == 8
  __extension__ using Held = unsigned __int128;
#else
  using Held = uint64_t;
#endif
  static_assert(sizeof(Held) == 2 * sizeof(size_t));

  BinDecoder(k264td_cabac& state, Held held) : state_(state) { take(held); }

  Held held() const { return Held{gap_} << kWordBits | range_; }

  void take(Held held) {
    gap_ = static_cast<Word>(held >> kWordBits);
    range_ = static_cast<Word>(held);
  }

  void restore() {
    gap_ = state_.gap;
    range_ = state_.range;
  }

  void save() const {
    state_.gap = gap_;
    state_.range = range_;
  }

  // Starts at the reader's position.
  void start() {
    range_ = kFirstRange << kScale;
    // The stream's first 9 bits, inverted, are 511 - codIOffset, which is 1 more than the gap.
    gap_ = (~window(state_.bits) >> 8 << 8 | 0x80) - (Word{512 - kFirstRange} << kScale);
    state_.bits.skip(kWordBits - 8);
  }

  // The position behind the last bit that has entered codIOffset.
  size_t position() const { return state_.bits.position() - (kScale - 1 - std::countr_zero(gap_)); }

  // Where the word has room for them, a bin marked kLater leaves the test for fresh bits to refill(), which
  // must follow before more than kDeferredBits have entered since the last test: 7 at most for a decision,
  // 1 for a bypass, so two decisions and a bypass.
  enum Test { kNow, kLater };

  template <Test kTest = kNow>
  [[gnu::always_inline]] uint32_t decision(size_t index) {
    return decision<kTest>(state_.contexts[index]);
  }

  // With a context that the caller may hold in registers.
  template <Test kTest = kNow>
  [[gnu::always_inline]] uint32_t decision(Context& context) {
#if defined(__x86_64__)
    const Word lps_range = context.bits << (range_ >> (kWordBits - 6) & 24) & Word{0xFF} << kScale;
    // Both successors are loaded while the bin is decoded, so that a context that the next bin uses again
    // waits for a select rather than for a load.
    const Context* successors = &kNextContext[context.bits & kStateBits];
    uint64_t outcome = context.bits;
#if defined(__LZCNT__)
    context = {choose<kTest>(lps_range, outcome, successors[0].bits, successors[1].bits)};
#else
    const Word lps_shift = context.bits >> (range_ >> (kWordBits - 5) & 28) & 7;
    context = {choose<kTest>(lps_range, lps_shift, outcome, successors[0].bits, successors[1].bits)};
#endif
#else
    const uint32_t quarter_times_8 = range_ >> (kWordBits - 6) & 24;
    const Word lps_range = Word{context.lps_ranges >> quarter_times_8 & 0xFF} << kScale;
    const uint32_t outcome = choose<kTest>(lps_range, context.state);
    context = kNextContext[outcome];
#endif
    return outcome & 1;
  }

  template <Test kTest = kNow>
  [[gnu::always_inline]] uint32_t bypass() {
    const Word half = range_ / 2;
    const bool bin = gap_ < half;
    gap_ = std::min(gap_, gap_ - half);
    shift_in<kTest>(1);
    return bin;
  }

  // Moves as many bits into the word as it has room for, with no branch on the mark: bins that follow and
  // take fewer than kTestedBits take no refill. A 32-bit word has too little room for that to pay: there it
  // would only add instructions.
  [[gnu::always_inline]] void top_up() {
    if constexpr (kWordBits == 64) gap_ = topped_up(gap_, state_.bits);
  }

  // The test that bins marked kLater left out.
  [[gnu::always_inline]] void refill() {
    if (kDefers) shift_in<kNow>(0);
  }

  // A 1 ends the arithmetic code.
  [[gnu::always_inline]] bool terminate() {
    constexpr Word kShare = Word{2} << kScale;
    if (gap_ < kShare) return true;
    gap_ -= kShare;
    range_ -= kShare;
    renormalise(static_cast<int>(~range_ >> (kWordBits - 1)));
    return false;
  }

 private:
  using Word = size_t;
  static constexpr int kWordBits = 8 * sizeof(Word);
  static constexpr int kHalfBits = kWordBits / 2;
  static constexpr int kScale = kWordBits - 9;
  static constexpr Word kFirstRange = 510;
  // After a test the mark lies in the lowest kTestedBits. It must stay below codIRange's bits after a
  // decision, which shifts by 7 bits at most, and one more bit below them before a bypass.
  static constexpr int kDeferredBits = 2 * 7 + 1;
  // All the bits below codIRange but those of deferred bins. 32-bit words, which have no room for them, test
  // half their bits.
  static constexpr int kTestedBits = kWordBits == 64 ? kScale - kDeferredBits : kHalfBits;
  static constexpr bool kDefers = kScale - kTestedBits >= kDeferredBits;

  // Moves into the part of the range that holds the offset, and adds 1 to `state` when that is the less
  // probable one. It must not branch, since that bin is by nature the one not predicted.
#if defined(__x86_64__) && defined(__LZCNT__)
  // Gives the context that follows, `after_more` or `after_less`. Where counting leading zeros takes one
  // instruction, the shift that renormalises comes from the range chosen, and the bin needs neither the
  // shift of the context nor the sign of the other range.
  template <Test kTest>
  [[gnu::always_inline]] uint64_t choose(Word lps_range, uint64_t& state, uint64_t after_more,
                                         uint64_t after_less) {
    // Compilers make a branch of four moves on one condition.
    const Word gap = gap_;
    asm("sub %[lps], %[range]\n"
        "sub %[lps], %[gap]\n"
        "cmovb %[lps], %[range]\n"
        "cmovb %[old_gap], %[gap]\n"
        "cmovb %[after_less], %[after]\n"
        "adc $0, %[state]"
        : [gap] "+&r"(gap_), [range] "+&r"(range_), [after] "+&r"(after_more), [state] "+&r"(state)
        : [lps] "r"(lps_range), [old_gap] "r"(gap), [after_less] "r"(after_less)
        : "cc");
    renormalise<kTest>(std::countl_zero(range_));
    return after_more;
  }
#elif defined(__x86_64__)
  // Gives the context that follows, `after_more` or `after_less`.
  template <Test kTest>
  [[gnu::always_inline]] uint64_t choose(Word lps_range, Word lps_shift, uint64_t& state, uint64_t after_more,
                                         uint64_t after_less) {
    // Compilers make a branch of four moves on one condition.
    const Word gap = gap_;
    Word shift = 0;
    asm("sub %[lps], %[range]\n"
        "setns %b[shift]\n"
        "sub %[lps], %[gap]\n"
        "cmovb %[lps], %[range]\n"
        "cmovb %[old_gap], %[gap]\n"
        "cmovb %[lps_shift], %[shift]\n"
        "cmovb %[after_less], %[after]\n"
        "adc $0, %[state]"
        : [gap] "+&r"(gap_), [range] "+&r"(range_), [shift] "+&r"(shift), [after] "+&r"(after_more),
          [state] "+&r"(state)
        : [lps] "r"(lps_range), [old_gap] "r"(gap), [lps_shift] "r"(lps_shift), [after_less] "r"(after_less)
        : "cc");
    renormalise<kTest>(static_cast<int>(shift));
    return after_more;
  }
#else
  template <Test kTest>
  [[gnu::always_inline]] uint32_t choose(Word lps_range, uint32_t state) {
    range_ -= lps_range;
    const Word less_probable = -Word{gap_ < lps_range};
    gap_ -= lps_range & ~less_probable;
    range_ ^= (range_ ^ lps_range) & less_probable;
    renormalise<kTest>(__builtin_clzl(range_));
    return state - static_cast<uint32_t>(less_probable);
  }
#endif

  template <Test kTest = kNow>
  [[gnu::always_inline]] void renormalise(int shift) {
    range_ <<= shift;
    shift_in<kTest>(shift);
  }

  template <Test kTest = kNow>
  [[gnu::always_inline]] void shift_in(int count) {
    gap_ <<= count;
    if (kTest == kLater && kDefers) {
      // Builds with checks stop where a caller has let more bits in than kDeferredBits.
#if defined(KPIX_CHECKS)
      if (std::countr_zero(gap_) > kTestedBits - 1 + kDeferredBits) __builtin_trap();
#endif
      return;
    }
    // Shifting the tested bits to the top takes no mask, which on 64-bit words would hold a register.
    if (__builtin_expect(Word(gap_ << (kWordBits - kTestedBits)) == 0, 0)) gap_ = refilled(gap_, state_.bits);
  }

  // At least the word's bits below codIRange, and one more.
  static Word window(const BitReader& bits) {
    if constexpr (kWordBits == 64) return bits.window();
    return bits.window32();
  }

  // Fills the word below the mark with the next bits, and moves the mark to its lowest bit.
  [[gnu::always_inline]] static Word topped_up(Word gap, BitReader& bits) {
    const int room = std::countr_zero(gap);
    gap = (gap & (gap - 1)) | (~window(bits) >> (kWordBits - 1 - room) | 1);
    bits.skip(room);
    return gap;
  }

  // Takes all the bits that there is room for, so that the next refill comes kTestedBits later at the
  // earliest.
  [[gnu::noinline]] static Word refilled(Word gap, BitReader& bits) { return topped_up(gap, bits); }

  k264td_cabac& state_;
  Word gap_, range_;
};

}  // namespace kpix::h264
