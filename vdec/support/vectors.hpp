// What the decoders' kernels do with 128-bit vectors.
#pragma once

#include <array>
#include <utility>

#include <hwy/highway.h>

#include "common/bytes.hpp"
#include "common/vectors.hpp"

// Arrays of vectors stay in registers only when the loops over them are unrolled. Highway's vectors in plain
// C++, which serve x86-64 processors without SSE4, are in memory anyway, and unrolled they cost much room.
#if HWY_TARGET == HWY_EMU128
#define KPIX_UNROLL
#else
#define KPIX_UNROLL _Pragma("GCC unroll 16")
#endif

// Vectors that a lambda takes or gives stay in registers only when it is inlined, which compilers do not
// always choose.
#define KPIX_INLINE_LAMBDA __attribute__((always_inline))

namespace kpix {

// The source lane of each byte of a shuffle.
struct alignas(16) Lanes : std::array<uint8_t, 16> {};
inline constexpr uint8_t kZeroLane = 0x80;

template <class Rule>
constexpr Lanes make_lanes(Rule rule) {
  Lanes lanes{};
  for (int i = 0; i < 16; ++i) lanes[i] = static_cast<uint8_t>(rule(i));
  return lanes;
}

template <class V>
HWY_INLINE V shuffle(V v, const Lanes& lanes) {
  return hn::BitCast(hn::DFromV<V>(),
                     hn::TableLookupBytesOr0(hn::BitCast(kU8, v), hn::Load(kU8, lanes.data())));
}

// Alternate the lower or the upper elements of a and b, taken as elements of type T.
// Vectors wider than 128 bits are zipped within each 128-bit block.
template <class T, class V>
HWY_INLINE V zip_lower(V a, V b) {
  constexpr hn::Repartition<T, hn::DFromV<V>> d;
  return hn::BitCast(hn::DFromV<V>(), hn::InterleaveLower(d, hn::BitCast(d, a), hn::BitCast(d, b)));
}

template <class T, class V>
HWY_INLINE V zip_upper(V a, V b) {
  constexpr hn::Repartition<T, hn::DFromV<V>> d;
  return hn::BitCast(hn::DFromV<V>(), hn::InterleaveUpper(d, hn::BitCast(d, a), hn::BitCast(d, b)));
}

template <class T, class V>
HWY_INLINE std::pair<V, V> zip(V a, V b) {
  return {zip_lower<T>(a, b), zip_upper<T>(a, b)};
}

// Perfect shuffles of N vectors. Each round rotates the bits of an element's index to the left, so a matrix
// of 2^Rounds rows comes out transposed.
template <class T, int Rounds, class V, size_t N>
HWY_INLINE void interleave(V (&v)[N]) {
  KPIX_UNROLL for (int round = 0; round < Rounds; ++round) {
    V mixed[N];
    KPIX_UNROLL for (size_t i = 0; i < N / 2; ++i) {
      mixed[2 * i] = zip_lower<T>(v[i], v[i + N / 2]);
      mixed[2 * i + 1] = zip_upper<T>(v[i], v[i + N / 2]);
    }
    KPIX_UNROLL for (size_t i = 0; i < N; ++i) v[i] = mixed[i];
  }
}

HWY_INLINE U8 splat(int value) { return hn::Set(kU8, static_cast<uint8_t>(value)); }
// The same in each byte of a vector of any width.
template <class V>
HWY_INLINE V splat_as(int value) {
  return hn::Set(hn::DFromV<V>(), static_cast<uint8_t>(value));
}
HWY_INLINE I16 splat16(int value) { return hn::Set(kI16, static_cast<int16_t>(value)); }

// A number in the lowest bytes; the others are of no use.
template <class T>
HWY_INLINE U8 in_lowest(T value) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_SSSE3
  return U8{sizeof(T) == 8 ? _mm_cvtsi64_si128(static_cast<int64_t>(value))
                           : _mm_cvtsi32_si128(static_cast<int>(value))};
#else
  return hn::BitCast(kU8, hn::Set(hn::Full128<T>(), value));
#endif
}

HWY_INLINE U8 load4(const uint8_t* from) { return in_lowest(load_le<uint32_t>(from)); }
HWY_INLINE U8 load8(const uint8_t* from) { return in_lowest(load_le<uint64_t>(from)); }
HWY_INLINE U8 load16(const uint8_t* from) { return hn::LoadU(kU8, from); }
HWY_INLINE void store16(U8 v, uint8_t* to) { hn::StoreU(v, kU8, to); }

HWY_INLINE U8 load_halves(const uint8_t* lower, const uint8_t* upper) {
  return zip_lower<uint64_t>(load8(lower), load8(upper));
}

HWY_INLINE void store_halves(U8 v, uint8_t* lower, uint8_t* upper) {
  hn::StoreU(hn::LowerHalf(kHalfU8, v), kHalfU8, lower);
  hn::StoreU(hn::UpperHalf(kHalfU8, v), kHalfU8, upper);
}

// Four rows of four bytes.
HWY_INLINE void store_quarters(U8 v, uint8_t* to, ptrdiff_t stride) {
  const auto rows = hn::BitCast(hn::Full128<uint32_t>(), v);
  KPIX_UNROLL for (int i = 0; i < 4; ++i) store_le<uint32_t>(to + i * stride, hn::ExtractLane(rows, i));
}

HWY_INLINE I16 widen_lower(U8 v) { return hn::PromoteTo(kI16, hn::LowerHalf(v)); }
HWY_INLINE I16 widen_upper(U8 v) { return hn::BitCast(kI16, zip_upper<uint8_t>(v, hn::Zero(kU8))); }

// Eight samples.
HWY_INLINE I16 load_widened(const uint8_t* from) { return hn::PromoteTo(kI16, hn::LoadU(kHalfU8, from)); }
HWY_INLINE void store_saturated(I16 v, uint8_t* to) { hn::StoreU(hn::DemoteTo(kHalfU8, v), kHalfU8, to); }

// Neighbouring samples that share a 16-bit lane.
HWY_INLINE I16 first_of(I16 pairs) { return pairs & splat16(UINT8_MAX); }
HWY_INLINE I16 second_of(I16 pairs) {
  return hn::BitCast(kI16, hn::ShiftRight<8>(hn::BitCast(hn::Full128<uint16_t>(), pairs)));
}
HWY_INLINE I16 pair_up(I16 first, I16 second) { return first | hn::ShiftLeft<8>(second); }

// a x + b y for each pair (x, y) of 16-bit values, with the weights (a, b) of the same lanes or of all.
template <class V>
HWY_INLINE I32 dot(V pairs, I16 weights) {
  I32 rest = hn::Zero(kI32);
  const I32 sum =
      hn::ReorderWidenMulAccumulate(kI32, hn::BitCast(kI16, pairs), weights, hn::Zero(kI32), rest);
  return hn::RearrangeToOddPlusEven(sum, rest);
}

template <class V>
HWY_INLINE I32 dot(V pairs, int a, int b) {
  return dot(pairs, hn::BitCast(kI16, hn::Set(kI32, b * 0x10000 + static_cast<uint16_t>(a))));
}

// Shifts two vectors of sums right, and puts what fits 16 bits of them side by side in each lane.
template <int Shift>
HWY_INLINE I16 narrow_pair(I32 first, I32 second) {
  return hn::OddEven(hn::BitCast(kI16, hn::ShiftLeft<16 - Shift>(second)),
                     hn::BitCast(kI16, hn::ShiftRight<Shift>(first)));
}

template <class V>
HWY_INLINE V clamp_around_zero(V v, V limit) {
  return hn::Clamp(v, hn::Neg(limit), limit);
}
HWY_INLINE I16 clamp_to_sample(I16 v) { return hn::Clamp(v, hn::Zero(kI16), splat16(UINT8_MAX)); }

template <class V>
HWY_INLINE V distance(V a, V b) {
  return hn::SaturatedSub(a, b) | hn::SaturatedSub(b, a);
}

template <class V>
HWY_INLINE V where_zero(V v) {
  const hn::DFromV<V> d;
  return hn::VecFromMask(d, v == hn::Zero(d));
}

template <class V>
HWY_INLINE V unless(V mask, V kept, V changed) {
  return hn::IfThenElse(hn::MaskFromVec(mask), kept, changed);
}

// (a + b) >> 1. `one` holds 1 in each byte, for a caller that has it at hand.
template <class V>
HWY_INLINE V average_down(V a, V b, V one = splat_as<V>(1)) {
  return hn::AverageRound(a, b) - ((a ^ b) & one);
}

// (a + 2 b + c + 2) >> 2.
template <class V>
HWY_INLINE V smooth(V a, V b, V c, V one = splat_as<V>(1)) {
  return hn::AverageRound(average_down(a, c, one), b);
}

}  // namespace kpix
