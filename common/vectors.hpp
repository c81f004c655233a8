// The 128-bit vectors that the image kernels and the decoders' kernels are written with.
#pragma once

#include <hwy/highway.h>

namespace kpix {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_EMU128
// Highway's vectors in plain C++ are arrays of lanes. Aligned as in the other builds, they leave the records
// that hold them laid out alike in each build, which the builds hand one another.
typedef hn::Vec128<uint8_t> U8 __attribute__((aligned(16)));
typedef hn::Vec128<uint16_t> U16 __attribute__((aligned(16)));
typedef hn::Vec128<int16_t> I16 __attribute__((aligned(16)));
typedef hn::Vec128<int32_t> I32 __attribute__((aligned(16)));
#else
using U8 = hn::Vec128<uint8_t>;
using U16 = hn::Vec128<uint16_t>;
using I16 = hn::Vec128<int16_t>;
using I32 = hn::Vec128<int32_t>;
#endif
inline constexpr hn::Full128<uint8_t> kU8;
inline constexpr hn::Full128<uint16_t> kU16;
inline constexpr hn::Full128<int16_t> kI16;
inline constexpr hn::Full128<int32_t> kI32;
inline constexpr hn::Full64<uint8_t> kHalfU8;
inline constexpr hn::Full64<int16_t> kHalfI16;

// Saturates. Highway has no operation that narrows two vectors to bytes at once.
HWY_INLINE U8 narrow(I16 lower, I16 upper) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_SSSE3
  return U8{_mm_packus_epi16(lower.raw, upper.raw)};
#else
  return hn::Combine(kU8, hn::DemoteTo(kHalfU8, upper), hn::DemoteTo(kHalfU8, lower));
#endif
}

HWY_INLINE hn::Vec128<int8_t> narrow_signed(I16 lower, I16 upper) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_SSSE3
  return {_mm_packs_epi16(lower.raw, upper.raw)};
#else
  constexpr hn::Full64<int8_t> half;
  return hn::Combine(hn::Full128<int8_t>(), hn::DemoteTo(half, upper), hn::DemoteTo(half, lower));
#endif
}

}  // namespace kpix
