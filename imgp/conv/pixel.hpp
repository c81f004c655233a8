// The eight RGB layouts, read and written sixteen pixels at a time.
#pragma once

#include <cstring>

#include "common/vectors.hpp"
#include "imgp/conv/plane.hpp"

namespace kpix::imgp::conv {

// kChunk, 2048, is a multiple of this, which lets unpack_row and weigh work in whole blocks
// without leaving an RgbChunk.
inline constexpr int kBlock = 16;

HWY_INLINE U16 load_widened(const uint8_t* from) {
  return hn::PromoteTo(kU16, hn::LoadU(hn::Full64<uint8_t>(), from));
}

struct RgbBlock {
  U8 r, g, b;
};

// The top bits of each channel that a 16-bit pixel keeps.
HWY_INLINE RgbBlock keep_565(const RgbBlock& block) {
  const U8 five = hn::Set(kU8, 0xF8), six = hn::Set(kU8, 0xFC);
  return {block.r & five, block.g & six, block.b & five};
}

// The layout is settled at compile time. `first` and `last` are red and blue in the order they
// have in memory, with green between them, so one body serves both orders.
template <int Format>
struct Pixel {
  static constexpr int kBytes = rgb_pixel_bytes(Format);
  // This and kAlphaFirst depend on the numbering of the formats: an odd code means blue first, and
  // codes from KIMGP_FMT_ARGB8888 up put alpha before the colours.
  static constexpr bool kBlueFirst = Format % 2;
  static constexpr bool kAlphaFirst = Format >= KIMGP_FMT_ARGB8888;

  static HWY_INLINE RgbBlock load(const uint8_t* from) {
    U8 first, green, last, alpha;
    if constexpr (kBytes == 2) {
      U8 low, high;
      hn::LoadInterleaved2(kU8, from, low, high);
      first = high & hn::Set(kU8, 0xF8);
      // Green straddles the bytes: its upper three bits are the low end of `high`, its lower three
      // the top of `low`. The bits that 565 lacks stay 0, so 0xFFFF loads as 248, 252, 248.
      green = hn::ShiftLeft<5>(high) | hn::ShiftLeft<2>(hn::ShiftRight<5>(low));
      last = hn::ShiftLeft<3>(low);
    } else if constexpr (kBytes == 3) {
      hn::LoadInterleaved3(kU8, from, first, green, last);
    } else if constexpr (kAlphaFirst) {
      hn::LoadInterleaved4(kU8, from, alpha, first, green, last);
    } else {
      hn::LoadInterleaved4(kU8, from, first, green, last, alpha);
    }
    return kBlueFirst ? RgbBlock{last, green, first} : RgbBlock{first, green, last};
  }

  static HWY_INLINE void store(const RgbBlock& block, uint8_t* to) {
    const U8 first = kBlueFirst ? block.b : block.r, last = kBlueFirst ? block.r : block.b;
    if constexpr (kBytes == 2) {
      // The low bits are cut off, not rounded: green 103 puts 3 in `high` and 1 in the top of
      // `low`, and loads again as 96 + 4 = 100.
      const U8 low = (hn::ShiftLeft<3>(block.g) & hn::Set(kU8, 0xE0)) | hn::ShiftRight<3>(last);
      const U8 high = (first & hn::Set(kU8, 0xF8)) | hn::ShiftRight<5>(block.g);
      hn::StoreInterleaved2(low, high, kU8, to);
    } else if constexpr (kBytes == 3) {
      hn::StoreInterleaved3(first, block.g, last, kU8, to);
    } else if constexpr (kAlphaFirst) {
      // load drops the alpha it reads, so a stored pixel is opaque whatever its source had.
      hn::StoreInterleaved4(hn::Set(kU8, UINT8_MAX), first, block.g, last, kU8, to);
    } else {
      hn::StoreInterleaved4(first, block.g, last, hn::Set(kU8, UINT8_MAX), kU8, to);
    }
  }
};

using Rgb565 = Pixel<KIMGP_FMT_RGB565>;
using Bgr565 = Pixel<KIMGP_FMT_BGR565>;
using Rgb888 = Pixel<KIMGP_FMT_RGB888>;
using Bgr888 = Pixel<KIMGP_FMT_BGR888>;
using Rgba8888 = Pixel<KIMGP_FMT_RGBA8888>;
using Bgra8888 = Pixel<KIMGP_FMT_BGRA8888>;
using Argb8888 = Pixel<KIMGP_FMT_ARGB8888>;
using Abgr8888 = Pixel<KIMGP_FMT_ABGR8888>;

// A piece of a row, a channel at a time.
struct RgbChunk {
  uint8_t r[kChunk], g[kChunk], b[kChunk];
};

// Fills `chunk` up to a whole block; `count` is at most kChunk.
template <class Layout>
HWY_NOINLINE void unpack_row(const uint8_t* src, int count, RgbChunk& chunk) {
  uint8_t padded[kBlock * Layout::kBytes] = {};
  for (int x = 0; x < count; x += kBlock) {
    const uint8_t* from = src + x * Layout::kBytes;
    if (count - x < kBlock) {
      // A short last block is read from a zeroed copy, so no source byte past the row is touched,
      // yet the chunk is still written up to a whole block: 20 pixels fill 32 entries.
      std::memcpy(padded, from, (count - x) * Layout::kBytes);
      from = padded;
    }
    const RgbBlock block = Layout::load(from);
    hn::StoreU(block.r, kU8, chunk.r + x);
    hn::StoreU(block.g, kU8, chunk.g + x);
    hn::StoreU(block.b, kU8, chunk.b + x);
  }
}

// The pixels after the last whole block of a row of `count`: `convert(a, b, c, dst)` makes one block from
// padded copies. The second and third inputs have one sample for every 1 << Shift pixels.
template <int PixelBytes, int Shift, class Convert>
HWY_INLINE void convert_row_end(const uint8_t* a, const uint8_t* b, const uint8_t* c, int count, uint8_t* dst,
                                Convert convert) {
  const int rest = count % kBlock, whole = count - rest;
  if (rest <= 0) return;
  uint8_t in[3][kBlock] = {}, out[kBlock * PixelBytes];
  std::memcpy(in[0], a + whole, rest);
  // With Shift 1 the samples round up: of 21 pixels 5 are left, and they need 3 samples, starting
  // at sample 8.
  std::memcpy(in[1], b + (whole >> Shift), (rest + Shift) >> Shift);
  std::memcpy(in[2], c + (whole >> Shift), (rest + Shift) >> Shift);
  convert(in[0], in[1], in[2], out);
  std::memcpy(dst + ptrdiff_t{whole} * PixelBytes, out, rest * PixelBytes);
}

// The channels are only read, so one row may stand for all three, as in expand_grey.
// convert_row_end gets Shift 0 because each channel has a sample for every pixel.
template <class Layout>
HWY_NOINLINE void pack_row(const uint8_t* r, const uint8_t* g, const uint8_t* b, int count, uint8_t* dst) {
  const auto pack = [](const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* to) {
    Layout::store({hn::LoadU(kU8, red), hn::LoadU(kU8, green), hn::LoadU(kU8, blue)}, to);
  };
  for (ptrdiff_t x = 0; x + kBlock <= count; x += kBlock) pack(r + x, g + x, b + x, dst + x * Layout::kBytes);
  convert_row_end<Layout::kBytes, 0>(r, g, b, count, dst, pack);
}

}  // namespace kpix::imgp::conv
