// The work of the DCT-domain downscaler on each picture, which is all in integers.
#include <algorithm>
#include <array>
#include <cstring>

#include <hwy/highway.h>

#include "common/arithmetic.hpp"
#include "imgp/resize/dct.hpp"

namespace kpix::imgp::resize::dct {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<int32_t> kLongs;
using Row = hn::Vec128<int32_t>;

// Widens four 8- or 16-bit values to 32-bit lanes and reads no element past them, so a block may
// end at the last byte of its buffer.
template <class T>
HWY_INLINE Row load_row(const T* from) {
  return hn::PromoteTo(kLongs, hn::LoadU(hn::Rebind<T, decltype(kLongs)>(), from));
}

// Sums wrap, which only unsigned lanes promise.
HWY_INLINE Row row_times_matrix(Row row, const Row (&matrix)[kSide], Row sum) {
  constexpr hn::Full128<uint32_t> kWrapping;
  const auto term = [&](Row factor, int k) {
    return hn::Mul(hn::BitCast(kWrapping, factor), hn::BitCast(kWrapping, matrix[k]));
  };
  // Lane k of the row multiplies the whole of matrix row k, so the four products add up to one row
  // of the result with no adding across a vector.
  const auto first = hn::Add(term(hn::Broadcast<0>(row), 0), term(hn::Broadcast<1>(row), 1));
  const auto second = hn::Add(term(hn::Broadcast<2>(row), 2), term(hn::Broadcast<3>(row), 3));
  return hn::BitCast(kLongs, hn::Add(hn::BitCast(kWrapping, sum), hn::Add(first, second)));
}

using Block = std::array<int16_t, kArea>;

// Drops the low 16 bits of a sum, then applies a factor in 256ths: 6553600 becomes 100, and a
// factor of 384 makes it 38400 >> 8 = 150. The product is taken in 64 bits, but the cast does not
// saturate, so results have to fit int16_t.
Block scale_coefficients(const int32_t* coef, const int32_t* factor) {
  Block scaled;
  for (int k = 0; k < kArea; ++k) scaled[k] = static_cast<int16_t>(int64_t{coef[k] >> 16} * factor[k] >> 8);
  return scaled;
}

// A 4-point inverse transform with a gain of 128. The odd inputs are added for the first two
// outputs and subtracted for the two that mirror them. 53/128 is close to tan(pi/8), 0.414; the
// cosine common to both odd weights is not applied here.
std::array<int, kSide> butterfly(int e0, int e1, int e2, int e3, int shift) {
  constexpr int kOne = 128, kTanEighthPi = 53;
  const int sum = kOne * (e0 + e2), difference = kOne * (e0 - e2);
  const int outer = kOne * e1 + kTanEighthPi * e3, inner = kTanEighthPi * e1 - kOne * e3;
  return {(sum + outer) >> shift, (difference + inner) >> shift, (difference - inner) >> shift,
          (sum - outer) >> shift};
}

void inverse_transform(const int16_t* coef, uint8_t* dst, int row, int column, ptrdiff_t stride,
                       Size stored) {
  std::array<int, kSide> rows[kSide];
  for (int y = 0; y < kSide; ++y, coef += kSide) rows[y] = butterfly(coef[0], coef[1], coef[2], coef[3], 7);
  for (int x = 0; x < stored.w; ++x) {
    // The first pass has taken off its own gain; 14 bits take off this one's and 7 more. A lone
    // coef[0] of 12800 gives 12800 along row 0, then 12800 * 128 >> 14 = 100 in all sixteen
    // samples.
    const auto samples = butterfly(rows[0][x], rows[1][x], rows[2][x], rows[3][x], 14);
    for (int y = 0; y < stored.h; ++y) dst[(row + y) * stride + column + x] = clip_u8(samples[y]);
  }
}

// Refilled for each block, so calls that run at the same time need different ones. coef holds
// kArea sums, gather the largest block in whole sub-blocks.
struct Scratch {
  int32_t* coef;
  uint8_t* gather;
};

// The block at (x, y), in whole sub-blocks. One that passes an edge of the source is gathered, with the last
// column and row repeated; the matrices are zero for whatever lies beyond the block itself.
Source block_at(const Context& ctx, int plane, const uint8_t* src, int x, int y, Size size, uint8_t* gather) {
  // Columns end at the stride, not at the picture's width, so bytes between the two count as
  // samples.
  const Size limit{ctx.in_stride[plane], ctx.in_rows[plane]};
  const Source source{src, limit.w};
  if (x + size.w <= limit.w && y + size.h <= limit.h) return {source.row(y) + x, source.stride};
  for (int t = 0; t < size.h; ++t) {
    // With 1080 rows, a block of 8 at y = 1076 takes rows 1076 to 1079 and then row 1079 four more
    // times.
    const uint8_t* row = source.row(std::min(y + t, limit.h - 1));
    for (int k = 0; k < size.w; ++k) gather[t * size.w + k] = row[std::min(x + k, limit.w - 1)];
  }
  return {gather, size.w};
}

void reduce(const uint8_t* src, uint8_t* dst, Size room, const Context& ctx, Table left, Table right,
            int plane, Scratch scratch) {
  const Size blocks = blocks_of(ctx, plane);
  const int first = first_kind(ctx, plane);
  // The block tables list luma's blocks first, so any other plane starts after them.
  size_t index = plane == kLuma ? 0 : block_count(ctx, kLuma);
  for (int row = 0; row < blocks.h; ++row) {
    for (int column = 0; column < blocks.w; ++column, ++index) {
      const int kind = ctx.blk_kind[index];
      const Size size{round_up(ctx.blk_w[plane][kind], kSide), round_up(ctx.blk_h[plane][kind], kSide)};
      const Source block =
          block_at(ctx, plane, src, ctx.blk_x[index], ctx.blk_y[index], size, scratch.gather);
      // The forward transform adds to what is there, so the sums of the previous block must go
      // first.
      std::fill_n(scratch.coef, kArea, 0);
      for (int y = 0; y < size.h / kSide; ++y) {
        for (int x = 0; x < size.w / kSide; ++x) {
          kimgp_fdct_blocknxn_full_compute(block.row(y * kSide) + x * kSide, scratch.coef,
                                           left[first + kind][y], right[first + kind][x],
                                           static_cast<int>(block.stride));
        }
      }
      // The row length serves both as stride and as the limit that crops blocks at the right edge.
      kimgp_idct_blocknxn_float(dst, row * kSide, column * kSide,
                                scale_coefficients(scratch.coef, ctx.idct_scale[plane][kind]).data(), room.w,
                                room.h);
    }
  }
}

}  // namespace

void reduce_plane(const uint8_t* src, uint8_t* dst, Size room, Context& ctx, Table left, Table right,
                  int plane) {
  // Without blocks there is no last one to record, and the index below could wrap below zero.
  if (block_count(ctx, plane) == 0) return;
  reduce(src, dst, room, ctx, left, right, plane,
         plane == kLuma ? Scratch{ctx.coef[0], ctx.gather[0]} : Scratch{ctx.coef_uv, ctx.gather_uv});
  const size_t last = block_count(ctx, kLuma) + (plane == kLuma ? 0 : block_count(ctx, kChroma)) - 1;
  ctx.cur_kind[plane] = ctx.blk_kind[last];
  ctx.cur_x[plane] = ctx.blk_x[last];
  ctx.cur_y[plane] = ctx.blk_y[last];
}

}  // namespace kpix::imgp::resize::dct

using namespace kpix::imgp::resize;
using namespace kpix::imgp::resize::dct;

void dct_downscaling(const uint8_t* src, uint8_t* dst, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                     int16_t*** right, int32_t plane) {
  reduce_plane(src, dst, {ctx->out_stride[plane], ctx->out_rows[plane]}, *ctx, left, right, plane);
}

// Works on single bytes with luma's geometry. The index picks nothing but the scratch memory, and
// unlike dct_downscaling this leaves the context's current block alone.
void dct_downscaling_rgba8888(const uint8_t* src, uint8_t* dst, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                              int16_t*** right, int32_t index) {
  reduce(src, dst, {ctx->out_stride[kLuma], ctx->out_rows[kLuma]}, *ctx, left, right, kLuma,
         {ctx->coef[index], ctx->gather[index]});
}

void kimgp_fdct_blocknxn_full_compute(const uint8_t* src, int32_t* acc, const int16_t* left,
                                      const int16_t* right, int32_t stride) {
  const Source source{src, stride};
  const Row samples[] = {load_row(src), load_row(source.row(1)), load_row(source.row(2)),
                         load_row(source.row(3))};
  const Row weights[] = {load_row(right), load_row(right + kSide), load_row(right + 2 * kSide),
                         load_row(right + 3 * kSide)};
  // Adds ((left * samples) >> 4) * right to acc, a row at a time. The shift gives the second
  // product more headroom: a sample of 100 under weights of 4096 makes 409600, then 25600, then
  // 104857600, which scale_coefficients reads as 1600.
  for (int k = 0; k < kArea; k += kSide) {
    const Row vertical = hn::ShiftRight<4>(row_times_matrix(load_row(left + k), samples, hn::Zero(kLongs)));
    hn::StoreU(row_times_matrix(vertical, weights, hn::LoadU(kLongs, acc + k)), kLongs, acc + k);
  }
}

void kimgp_idct_block4x4(uint8_t* dst, int32_t row, int32_t col, int32_t stride, const int32_t* coef,
                         const int32_t* factor) {
  kimgp_idct_block4x4_float(dst, row, col, scale_coefficients(coef, factor).data(), stride);
}

// Stores just what fits: at column 1276 of a 1278 stride two columns are written, and at or past
// the edge none.
void kimgp_idct_blocknxn_float(uint8_t* dst, int32_t row, int32_t col, const int16_t* coef, int32_t stride,
                               int32_t rows) {
  inverse_transform(coef, dst, row, col, stride,
                    {std::min(stride - col, kSide), std::min(rows - row, kSide)});
}

// Writes all sixteen samples without cropping, so the caller must have room for a whole block.
void kimgp_idct_block4x4_float(uint8_t* dst, int32_t row, int32_t col, const int16_t* coef, int32_t stride) {
  inverse_transform(coef, dst, row, col, stride, {kSide, kSide});
}
