// The exported prediction, scaling and transform kernels. They bring a caller's rasters into the decoder's
// layouts and run its own code.
#include "vdec/h264/decoder.hpp"
#include "vdec/h264/exported_table.hpp"
#include "vdec/h264/intra_pred.hpp"
#include "vdec/h264/transform.hpp"

namespace kpix::h264 {
namespace {

// A block with the samples round it, as it would lie in a frame.
class Tile {
 public:
  // Each row is 32 samples: 8 columns to the left of the block, then 24 for the block and what
  // lies above and to its right. The 17 rows are the one above and up to 16 of the block itself.
  static constexpr int kStride = 32;

  // Only 4x4 and 8x8 luma blocks look above and to the right.
  Tile(int size, int available, const uint8_t* left, const uint8_t* above, const uint8_t* above_left,
       int stride)
      : size_(size) {
    // A neighbour's pointer is read only if its flag is set, so a caller may pass anything for
    // those that are absent. Their samples stay zero.
    if (available & K264T_ABOVE) {
      std::copy_n(above, available & K264T_ABOVE_RIGHT ? 2 * size : size, block() - kStride);
    }
    if (available & K264T_ABOVE_LEFT) block()[-kStride - 1] = *above_left;
    for (int y = 0; y < size && (available & K264T_LEFT); ++y) block()[y * kStride - 1] = left[y * stride];
  }

  uint8_t* block() { return samples_ + kStride + 8; }
  void copy_to(uint8_t* to, int stride) { kcmn_blk_mcpy(to, block(), stride, kStride, size_, size_); }

 private:
  int size_;
  uint8_t samples_[17 * kStride] = {};
};

// The range test comes first, so that missing_for_block sees only modes from 0 to kBlockModes - 1.
bool can_predict_block(int mode, int available) {
  return mode >= 0 && mode < kBlockModes && !missing_for_block(mode, available);
}

// A plane of Width x Width coefficients, in blocks of Size x Size.
template <int Width, int Size>
struct Raster {
  static constexpr int kBlocks = Width * Width / (Size * Size);

  // Blocks are numbered left to right, then down. In a Luma4x4, block 5 starts at row 4 and column
  // 4, so its row 2, column 1 is values[6 * 16 + 5], or values[101].
  int16_t& at(int block, int row, int column) const {
    constexpr int kAcross = Width / Size;
    return values[(block / kAcross * Size + row) * Width + block % kAcross * Size + column];
  }

  int16_t* values;
};

using Luma4x4 = Raster<16, 4>;
using Luma8x8 = Raster<16, 8>;
using Chroma = Raster<8, 4>;

// A caller's LevelScale values, which repeat after so many rows and columns.
struct Scale {
  // With 2 rows and 2 columns, row 3 and column 2 wrap to row 1 and column 0, which is values[2].
  int at(int row, int column) const { return values[row % rows * columns + column % columns]; }

  const int16_t* values;
  int rows, columns;
};

// Bit n of `coded` stands for block n in raster order, and a block without its bit is left alone.
// `first` is 1 where the DC values have been scaled apart, as scaling them again would spoil them.
// A 4x4 level of 3 with a scale of 160 and a shift of 1 has the factor 1280, and gives (3 * 1280 +
// 32) >> 6 = 60.
template <int Width, int Size>
void scale_blocks(Raster<Width, Size> raster, int coded, int first, int shift, Scale scale) {
  for (int block = 0; block < raster.kBlocks; ++block) {
    for (int i = first; i < Size * Size && (coded >> block & 1); ++i) {
      int16_t& value = raster.at(block, i / Size, i % Size);
      value = scale_level(value, (Size == 4 ? factor_4x4 : factor_8x8)(scale.at(i / Size, i % Size), shift));
    }
  }
}

void scale_16x16(Luma4x4 raster, int coded, int shift, Scale scale) {
  int16_t dc[16];
  // scale_luma_dc wants its levels column by column, so block 1, in row 0 and column 1, goes to
  // dc[4]. The results come back in raster order and need no such swap.
  for (int i = 0; i < 16; ++i) dc[i % 4 * 4 + i / 4] = raster.at(i, 0, 0);
  scale_luma_dc(dc, factor_4x4(scale.at(0, 0), shift));
  for (int i = 0; i < 16; ++i) raster.at(i, 0, 0) = dc[i];
  // `coded` governs the AC levels alone; the DC values of all 16 blocks have been replaced by now.
  scale_blocks(raster, coded, 1, shift, scale);
}

// The DC levels need no reordering here, since scale_chroma_dc takes and leaves them in raster
// order. One flag decides on the AC levels of all four blocks.
void scale_chroma(Chroma raster, bool has_ac, int shift, Scale scale) {
  int16_t dc[4];
  for (int i = 0; i < 4; ++i) dc[i] = raster.at(i, 0, 0);
  scale_chroma_dc(dc, factor_4x4(scale.at(0, 0), shift));
  for (int i = 0; i < 4; ++i) raster.at(i, 0, 0) = dc[i];
  scale_blocks(raster, has_ac ? kAllQuadrants : 0, 1, shift, scale);
}

// A block that is not coded stays as it is, or with `spread_dc` is transformed from its DC value alone.
template <int Width, int Size>
void transform_blocks(Raster<Width, Size> raster, int coded, bool spread_dc) {
  for (int block = 0; block < raster.kBlocks; ++block) {
    // The count is 16 or 64 for a coded block, 1 for the DC value alone, and 0 for a block to
    // skip. With 1, whatever else the block holds is ignored and then overwritten.
    const int count = coded >> block & 1 ? Size * Size : spread_dc;
    if (count == 0) continue;
    // For 4x4 blocks this is a whole pair, of which only one block is filled and the other stays
    // zero.
    alignas(16) int16_t values[8 * Size] = {};
    for (int i = 0; i < count; ++i) {
      values[(Size == 4 ? place_in_pair : place_in_8x8)(i / Size, i % Size)] =
          raster.at(block, i / Size, i % Size);
    }
    I16 rows[Size];
    if constexpr (Size == 4) {
      // The DC vector is zero because `values` already holds the block's own DC.
      transform_pair(values, hn::Zero(kI16), rows);
    } else {
      transform_8x8(values, rows);
    }
    for (int row = 0; row < Size; ++row) {
      // The transform has read `values` by now, so it can serve as the aligned store for a full
      // vector, of which only Size lanes are kept. The rows go back unrounded, as k264t_recon does
      // the rounding.
      hn::Store(rows[row], kI16, values);
      std::copy_n(values, Size, &raster.at(block, row, 0));
    }
  }
}

// Inverts the scan by searching it: if scan[2] is 4, raster position 4 gets list[2]. The position
// must occur in the scan, or the index would run past the list.
template <size_t N>
constexpr uint8_t in_raster_order(const uint8_t (&list)[N], const uint8_t (&scan)[N], int position) {
  return list[std::find(scan, scan + N, position) - scan];
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

// The remainder goes above the low four bits and the quotient into them: with six QPs to an
// octave, QP 28 gives 4 * 16 + 4 = 68.
K264T_DEFINE_TABLE(k264t_tbl_qp_div_6, i % kQpPerOctave * 16 + i / kQpPerOctave);
// Four entries for each QP remainder, the top left 2x2 of the matrix times a flat weight of 16.
// Entry 7 is row 1, column 1 of remainder 1. This is the layout that k264t_dq_l reads.
K264T_DEFINE_TABLE(k264t_tbl_dq_scale, 16 * kNormAdjust4x4[i / 4][i / 2 % 2 * 4 + i % 2]);
// Here 8 rows of 4 columns for each remainder, as k264t_dq_l_i8 reads them: entry 45 is remainder
// 1, row 3, column 1.
K264T_DEFINE_TABLE(k264t_tbl_dq_scale_blk8, 16 * kNormAdjust8x8[i / 32][i / 4 % 8 * 8 + i % 4]);
K264T_DEFINE_TABLE(k264t_tbl_dq_matrix, kNormAdjust4x4[i / 16][i % 16]);
K264T_DEFINE_TABLE(k264t_tbl_dq_matrix8x8, kNormAdjust8x8[i / 64][i % 64]);
K264T_DEFINE_TABLE(k264t_tbl_dq_intra_default, in_raster_order(kDefaultIntra4x4, kZigZag4x4, i));
K264T_DEFINE_TABLE(k264t_tbl_dq_inter_default, in_raster_order(kDefaultInter4x4, kZigZag4x4, i));
K264T_DEFINE_TABLE(k264t_tbl_dq8x8_intra_default, in_raster_order(kDefaultIntra8x8, kZigZag8x8, i));
K264T_DEFINE_TABLE(k264t_tbl_dq8x8_inter_default, in_raster_order(kDefaultInter8x8, kZigZag8x8, i));
K264T_DEFINE_TABLE(k264t_tbl_qp_scale_c_w_clip51, kChromaQp[unbiased(i)]);

int k264t_ipred_4x4_l(const uint8_t* left, const uint8_t* above, const uint8_t* above_left, uint8_t* pred,
                      int stride, int pred_stride, int mode, int avail) {
  if (!can_predict_block(mode, avail)) return kRefused;
  Tile tile(4, avail, left, above, above_left, stride);
  store_quarters(predict_4x4(load_edge_4x4(tile.block(), Tile::kStride), mode, avail), pred, pred_stride);
  return 0;
}

int k264t_ipred_8x8_l(const uint8_t* left, const uint8_t* above, const uint8_t* above_left, uint8_t* pred,
                      int stride, int pred_stride, int mode, int avail) {
  if (!can_predict_block(mode, avail)) return kRefused;
  Tile tile(8, avail, left, above, above_left, stride);
  U8 rows[4];
  const auto column = [&] { return left_column(tile.block(), Tile::kStride); };
  predict_8x8(tile.block(), Tile::kStride, mode, avail, column, rows);
  for (int i = 0; i < 4; ++i) {
    store_halves(rows[i], pred + 2 * i * pred_stride, pred + (2 * i + 1) * pred_stride);
  }
  return 0;
}

int k264t_ipred_16x16_l(const uint8_t* left, const uint8_t* above, const uint8_t* above_left, uint8_t* pred,
                        int stride, int pred_stride, int mode, int avail) {
  // Unlike the other predictors, this one turns a mode out of range into kVertical, and refuses
  // only if the neighbours of the resulting mode are missing.
  if (mode < 0 || mode > kPlane) mode = kVertical;
  if (missing_for_macroblock(mode, avail)) return kRefused;
  // With the flag left in, Tile would copy 32 samples from column 8 on, past the end of its row
  // and into the block.
  Tile tile(kMacroblockSize, avail & ~K264T_ABOVE_RIGHT, left, above, above_left, stride);
  predict_16x16(tile.block(), Tile::kStride, mode, avail, [&](int band, const U8(&rows)[4]) {
    KPIX_UNROLL for (int y = 0; y < 4; ++y) store16(rows[y], pred + (4 * band + y) * pred_stride);
  });
  return 0;
}

int k264t_ipred_8x8_c(const uint8_t* left, const uint8_t* above, const uint8_t* above_left, uint8_t* pred,
                      int stride, int pred_stride, int mode, int avail) {
  // The range must be tested before the mode is used as an index.
  if (mode < 0 || mode > kPlane || missing_for_macroblock(kLumaModeOfChromaMode[mode], avail)) {
    return kRefused;
  }
  Tile tile(kChromaSize, avail & ~K264T_ABOVE_RIGHT, left, above, above_left, stride);
  U8 rows[8];
  // predict_chroma makes two planes at once. Both are given the same tile, so each row holds the
  // same eight samples twice, and copy_to takes the first eight.
  predict_chroma(tile.block(), tile.block(), Tile::kStride, kLumaModeOfChromaMode[mode], avail, rows);
  for (int y = 0; y < kChromaSize; ++y) store16(rows[y], tile.block() + y * Tile::kStride);
  tile.copy_to(pred, pred_stride);
  return 0;
}

void k264t_recon(const int16_t* residual, const uint8_t* pred, int coded, int size, int pred_stride,
                 int stride, uint8_t* frame) {
  size = size < 8 ? 4 : size > 8 ? 16 : 8;
  // Every size goes through one addition 16 samples wide, of which only `size` are copied out. If
  // `coded` is zero the residual stays zero.
  uint8_t samples[16] = {};
  int16_t values[16] = {};
  for (int y = 0; y < size; ++y) {
    std::copy_n(pred + y * pred_stride, size, samples);
    // The residual is laid out with the stride of the prediction, not that of the frame.
    if (coded) std::copy_n(residual + y * pred_stride, size, values);
    store16(add_residual(load16(samples), round_residual(hn::LoadU(kI16, values)),
                         round_residual(hn::LoadU(kI16, values + 8))),
            samples);
    std::copy_n(samples, size, frame + y * stride);
  }
}

void k264t_memcpy_i(uint8_t* block, const uint8_t* row) { fill_16x16(block, kMacroblockSize, load16(row)); }

void k264t_memset_16_1(uint8_t* block, const uint8_t* column, int stride) {
  spread_column(block, kMacroblockSize, column, stride);
}

void k264t_memset_16_2(uint8_t* block, int value) { fill_16x16(block, kMacroblockSize, splat(value)); }

void k264t_dq_l(int16_t* coef, int coded, int shift, const int16_t* scale) {
  // A `first` of 0 scales the DC level like the others, as it has no transform of its own here.
  scale_blocks(Luma4x4{coef}, coded, 0, shift, {scale, 2, 2});
}

void k264t_dq_l_matrix(int16_t* coef, int coded, int shift, const int16_t* scale) {
  scale_blocks(Luma4x4{coef}, coded, 0, shift, {scale, 4, 4});
}

void k264t_dq_l_i16(int16_t* coef, int coded, int shift, const int16_t* scale) {
  scale_16x16({coef}, coded, shift, {scale, 2, 2});
}

void k264t_dq_l_i16_matrix(int16_t* coef, int coded, int shift, const int16_t* scale) {
  scale_16x16({coef}, coded, shift, {scale, 4, 4});
}

void k264t_dq_l_i8(int16_t* coef, int coded, int shift, const int16_t* scale) {
  // Four columns are enough because the right half of each row repeats the left.
  scale_blocks(Luma8x8{coef}, coded, 0, shift, {scale, 8, 4});
}

void k264t_dq_l_i8_matrix(int16_t* coef, int coded, int shift, const int16_t* scale) {
  scale_blocks(Luma8x8{coef}, coded, 0, shift, {scale, 8, 8});
}

void k264t_dq_c(int16_t* cb, int16_t* cr, int shift, const int16_t* scale, int has_ac) {
  for (int16_t* plane : {cb, cr}) scale_chroma({plane}, has_ac, shift, {scale, 2, 2});
}

void k264t_dq_c_matrix(int16_t* cb, int16_t* cr, int shift, const int16_t* cb_scale, const int16_t* cr_scale,
                       int has_ac) {
  // The planes may have different weights, hence a scale for each.
  scale_chroma({cb}, has_ac, shift, {cb_scale, 4, 4});
  scale_chroma({cr}, has_ac, shift, {cr_scale, 4, 4});
}

void k264t_it_l(int16_t* coef, int coded, int intra16x16) {
  // In an Intra 16x16 macroblock a block without coded AC levels can still have a DC value from
  // the separate DC transform, so it must be transformed too.
  transform_blocks(Luma4x4{coef}, coded, intra16x16);
}

void k264t_it_l_i8(int16_t* coef, int coded) { transform_blocks(Luma8x8{coef}, coded, false); }

void k264t_it_c(int16_t* cb, int16_t* cr, int has_ac) {
  // Chroma DC values are always coded apart, so each block is transformed even without AC levels.
  for (int16_t* plane : {cb, cr}) transform_blocks(Chroma{plane}, has_ac ? kAllQuadrants : 0, true);
}
