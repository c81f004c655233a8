// The exported kernels against the standard's arithmetic, written out plainly.
#include <numeric>
#include <random>

#include "tests/support/files.hpp"
#include "vdec/h264/decoder.hpp"
#include "vdec/h264/k264t.h"

namespace kpix::test {
namespace {

using testing::Each;
using testing::ElementsAre;

class H264Kernels : public testing::Test {
 protected:
  // Both ends are included. The plain modulo gives the same numbers with every standard library,
  // which std::uniform_int_distribution does not promise.
  int between(int lowest, int highest) {
    return lowest + static_cast<int>(random_() % (highest - lowest + 1));
  }

 private:
  std::mt19937 random_;
};

uint8_t clip(int value) { return std::clamp(value, 0, 255); }

// 8.7.2.3 and 8.7.2.4.
void filter_line(uint8_t* q0, int step, bool luma, int strength, int tc0, int alpha, int beta) {
  // p runs away from the edge on one side and q on the other, index 0 next to it. Both are copies,
  // so what is written to one side does not change the input of the other.
  int p[4], q[4];
  for (int i = 0; i < 4; ++i) p[i] = q0[-(i + 1) * step], q[i] = q0[i * step];
  // Strength 0 means no filter. A step of alpha or more across the edge, or of beta or more beside
  // it, is taken for part of the picture and left as it is.
  if (!strength || abs(p[0] - q[0]) >= alpha || abs(p[1] - p[0]) >= beta || abs(q[1] - q[0]) >= beta) return;
  // Luma may move by one more for each side that is flat next to the edge, chroma by one more in
  // any case.
  const int tc = tc0 + (luma ? (abs(p[2] - p[0]) < beta) + (abs(q[2] - q[0]) < beta) : 1);
  // With p at 60 and q at 70 throughout, this is (40 - 10 + 4) >> 3 = 4. A luma tc0 of 1 limits it
  // to 1 + 2 = 3, and the edge becomes 63 and 67.
  const int delta = std::clamp((4 * (q[0] - p[0]) + p[1] - q[1] + 4) >> 3, -tc, tc);
  for (const int side : {-1, 1}) {
    const int *s = side < 0 ? p : q, *o = side < 0 ? q : p;
    uint8_t* out = side < 0 ? q0 - step : q0;
    const bool flat = luma && abs(s[2] - s[0]) < beta;
    if (strength < 4) {
      *out = clip(s[0] - side * delta);
      // The second sample is limited by tc0 itself and not by the wider tc.
      if (flat) out[side * step] += std::clamp((s[2] + (s[0] + o[0] + 1) / 2 - 2 * s[1]) >> 1, -tc0, tc0);
    } else if (flat && abs(s[0] - o[0]) < alpha / 4 + 2) {
      *out = (s[2] + 2 * s[1] + 2 * s[0] + 2 * o[0] + o[1] + 4) / 8;
      out[side * step] = (s[2] + s[1] + s[0] + o[0] + 2) / 4;
      out[2 * side * step] = (2 * s[3] + 3 * s[2] + s[1] + s[0] + o[0] + 4) / 8;
    } else {
      *out = (2 * s[1] + s[0] + o[1] + 2) / 4;
    }
  }
}

// A macroblock's edges with the single kernels.
void filter_by_segment(uint8_t* at, int stride, bool luma, bool vertical, const uint8_t* strengths,
                       const uint8_t* tc0, const uint8_t* alpha, const uint8_t* beta) {
  // Indexed by luma, then by whether the edge is vertical.
  k264t_filt_fn* weak[2][2] = {{k264t_filt_hor_c, k264t_filt_ver_c}, {k264t_filt_hor_l, k264t_filt_ver_l}};
  k264t_filt4_fn* strong[2][2] = {{k264t_filt_hor_c4, k264t_filt_ver_c4},
                                  {k264t_filt_hor_l4, k264t_filt_ver_l4}};
  // The strong kernels take the whole first edge in one call, so the first strength has to speak
  // for all four segments.
  if (strengths[0] == 4) strong[luma][vertical](at, alpha[0], beta[0], stride);
  for (int i = 0; i < 16; ++i) {
    // The remainder is 0 for strength 0, which needs no filter, and for 4, which is done above.
    // Chroma has no edges 1 and 3.
    if (strengths[i] % 4 == 0 || (!luma && i / 4 % 2)) continue;
    // Counted in segments, of 4 luma or 2 chroma samples. Chroma edge 2 thus starts at sample 4,
    // the middle of its block.
    const int offset = vertical ? i / 4 + i % 4 * stride : i / 4 * stride + i % 4;
    weak[luma][vertical](at + offset * (luma ? 4 : 2), tc0[i], alpha[i > 3], beta[i > 3], stride);
  }
}

TEST_F(H264Kernels, EdgeFilters) {
  // A macroblock of 16 x 16 with 4 samples before it in both directions, as the first edge reads
  // and changes samples of its neighbour.
  constexpr int kStride = 20, kOrigin = 4 * kStride + 4;
  for (int round = 0; round < 2000; ++round) {
    // The low four bits of the round choose the plane, the direction, a first edge of strength 4
    // and the kind of kernel, so each of the 16 combinations gets 125 rounds.
    const bool luma = round & 1, vertical = round & 2;
    const int across = vertical ? 1 : kStride, along = vertical ? kStride : 1, span = luma ? 4 : 2;
    Data samples(kStride * kStride), other(samples.size());
    for (int i = 0, level = 0; i < kStride * kStride; ++i) {
      // A new level every 4 samples puts the steps on the edges. Three in four are small enough
      // for the filter to act on, and the levels beyond 0 and 255 bring in clipped samples.
      if (i % 4 == 0) level = between(0, 3) ? level + between(-9, 9) : between(-9, 264);
      samples[i % kStride * across + i / kStride * along] = clip(level + between(-6, 6));
    }
    uint8_t strengths[16], tc0[16];
    for (int i = 0; i < 16; ++i) {
      // Strength 4 comes for the whole first edge or not at all, which the strong kernels rely on.
      strengths[i] = i < 4 && round & 4 ? 4 : between(0, 3), tc0[i] = between(0, 25);
    }
    const uint8_t alpha[] = {clip(between(0, 400)), clip(between(0, 400))},
                  beta[] = {18, clip(between(0, 18))};

    Data expected = samples;
    for (int edge = 0; edge < 4; edge += luma ? 1 : 2) {
      for (int line = 0; line < 4 * span; ++line) {
        // Four strengths an edge, each for `span` lines. Alpha and beta have one entry for the
        // macroblock's outer edge and one for those inside.
        const int i = 4 * edge + line / span;
        filter_line(&expected[kOrigin + edge * span * across + line * along], across, luma, strengths[i],
                    tc0[i], alpha[edge > 0], beta[edge > 0]);
      }
    }
    if (round & 8) {
      filter_by_segment(&samples[kOrigin], kStride, luma, vertical, strengths, tc0, alpha, beta);
    } else if (luma) {
      (vertical ? k264t_df_ver_l : k264t_df_hor_l)(&samples[kOrigin], strengths, tc0, alpha, beta, kStride);
    } else {
      (vertical ? k264t_df_ver_c : k264t_df_hor_c)(&other[kOrigin], &samples[kOrigin], strengths, tc0, alpha,
                                                   beta, kStride);
    }
    ASSERT_EQ(samples, expected) << round;
  }
}

// Table 8-15.
int chroma_qp(int qp, int offset) {
  // Starts at index 30, below which the value is the index itself. QP 40 with an offset of 2 gives
  // index 42, entry 12, and so 37.
  constexpr int kFrom30[] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                             36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
  const int index = std::clamp(qp + offset, 0, 51);
  return index < 30 ? index : kFrom30[index - 30];
}

// 8.7 over an intra picture, a line at a time: each macroblock in raster order, its vertical edges from the
// left and then its horizontal ones from the top, in each plane.
void filter_picture(const h264::Picture& picture, const k264td_slice_hdr& slice, const k264td_pps& pps) {
  // Within slices, an outer edge is filtered if the neighbour is marked as available; otherwise
  // the border of the picture alone decides. The samples are changed in place, so a macroblock
  // sees what its left and upper neighbours have already left there, and the order of the loops is
  // part of the result.
  const bool within_slices = slice.disable_deblocking_filter_idc == h264::kFilterWithinSlices;
  for (int y = 0; y < picture.mb_height; ++y) {
    for (int x = 0; x < picture.mb_width; ++x) {
      const k264td_mb_info* info = &picture.info[y * picture.mb_width + x];
      for (int plane = 0; plane < 3; ++plane) {
        const int size = plane ? 8 : 16;
        const int offset = plane == 1 ? pps.chroma_qp_index_offset : pps.second_chroma_qp_index_offset;
        const auto qp_of = [&](const k264td_mb_info& of) { return plane ? chroma_qp(of.qp, offset) : of.qp; };
        const ptrdiff_t stride = picture.frame.stride(plane);
        uint8_t* const origin = plane ? picture.chroma(plane, x, y) : picture.luma(x, y);
        for (const bool vertical : {true, false}) {
          const ptrdiff_t across = vertical ? 1 : stride, along = vertical ? stride : 1;
          const int neighbour = vertical ? K264T_LEFT : K264T_ABOVE;
          const bool has_neighbour = within_slices ? info->available & neighbour : vertical ? x > 0 : y > 0;
          for (int edge = 0; edge < 4; ++edge) {
            const bool transform_8x8 = info->mb_class == h264::MbClass::kIntra8x8;
            // Chroma and macroblocks with the 8x8 transform have no transform edge at a quarter or
            // three quarters of their size.
            if (edge == 0 ? !has_neighbour : edge % 2 && (plane || transform_8x8)) continue;
            const k264td_mb_info& other = edge > 0 ? *info : info[vertical ? -1 : -picture.mb_width];
            // For chroma, both QPs go through the table before they are averaged. Since the
            // picture is intra, the strength is 4 on the macroblock's border and 3 inside.
            const int qp = (qp_of(*info) + qp_of(other) + 1) >> 1, strength = edge == 0 ? 4 : 3;
            // QP and offset add up to between -12 and 63. The bias shifts this for tables that run
            // on past both ends of 0 to 51, so nothing is clamped here.
            const int index_a = K264T_INDEX_BIAS + qp + slice.filter_offset_a;
            const int index_b = K264T_INDEX_BIAS + qp + slice.filter_offset_b;
            for (int line = 0; line < size; ++line) {
              // The tc0 table has five entries an index, one for each strength from 0 to 4.
              filter_line(origin + edge * size / 4 * across + line * along, static_cast<int>(across),
                          plane == 0, strength, k264t_tbl_df_tc0_w_clip51.at[5 * index_a + strength],
                          k264t_tbl_df_alpha_w_clip51.at[index_a], k264t_tbl_df_beta_w_clip51.at[index_b]);
            }
          }
        }
      }
    }
  }
}

TEST_F(H264Kernels, TheDecodersPassFiltersAsTheStandardDoes) {
  for (int round = 0; round < 400; ++round) {
    h264::Picture picture;
    picture.mb_width = between(1, 6);
    picture.mb_height = between(1, 4);
    ASSERT_EQ(picture.frame.allocate(16 * picture.mb_width, 16 * picture.mb_height, h264::Picture::kMargin),
              0);
    ASSERT_TRUE(picture.info.resize(static_cast<size_t>(picture.mb_count())));
    for (int i = 0; i < picture.mb_count(); ++i) {
      // A neighbour inside the picture is unavailable one time in four, as if a slice began there.
      // Outside the picture it never is available.
      const bool left = i % picture.mb_width > 0 && between(0, 3),
                 above = i >= picture.mb_width && between(0, 3);
      picture.info[i] = {
          .slice = 1,
          .qp = static_cast<uint8_t>(between(0, 51)),
          .mb_class = static_cast<h264::MbClass>(between(0, 3)),
          .available = static_cast<uint8_t>((left ? K264T_LEFT : 0) | (above ? K264T_ABOVE : 0))};
    }
    k264td_slice_hdr slice = {};
    slice.disable_deblocking_filter_idc = round % 2 ? h264::kFilterAll : h264::kFilterWithinSlices;
    // Even values from -12 to 12, as a slice header can give them.
    slice.filter_offset_a = static_cast<int8_t>(2 * between(-6, 6));
    slice.filter_offset_b = static_cast<int8_t>(2 * between(-6, 6));
    k264td_pps pps = {};
    pps.chroma_qp_index_offset = static_cast<int8_t>(between(-12, 12));
    pps.second_chroma_qp_index_offset =
        round % 3 ? static_cast<int8_t>(between(-12, 12)) : pps.chroma_qp_index_offset;

    const kpixc_frmbuf& frame = picture.frame;
    // Copies full strides, so the comparison also covers the bytes between the end of one row and
    // the start of the next.
    const auto planes = [&] {
      std::array<Data, 3> copy;
      for (int i = 0; i < 3; ++i) {
        const int rows = i ? frame.chroma_height : frame.height;
        copy[i].assign(frame.plane[i], frame.plane[i] + picture.frame.stride(i) * rows);
      }
      return copy;
    };
    for (int i = 0; i < 3; ++i) {
      // Flat patches with steps between them, so that most lines pass the filter's tests.
      const int rows = i ? frame.chroma_height : frame.height;
      for (ptrdiff_t at = 0, level = 0; at < picture.frame.stride(i) * rows; ++at) {
        if (at % 4 == 0) level = between(0, 3) ? level + between(-9, 9) : between(-9, 264);
        frame.plane[i][at] = clip(static_cast<int>(level) + between(-6, 6));
      }
    }
    // Both filters work in place on the same buffers, so the unfiltered samples are kept and put
    // back before the decoder's pass runs.
    const std::array<Data, 3> unfiltered = planes();
    filter_picture(picture, slice, pps);
    const std::array<Data, 3> expected = planes();
    for (int i = 0; i < 3; ++i) std::ranges::copy(unfiltered[i], frame.plane[i]);
    h264::deblock(picture, slice, pps);
    ASSERT_EQ(planes(), expected) << round;
  }
}

TEST_F(H264Kernels, StrengthsAndThresholds) {
  Data strengths(16), tc0(16), alpha(2), beta(2);
  // Without motion or references the strengths follow from the other arguments alone: 4 on the
  // outer edge, 3 on the middle one, none on the two between.
  k264t_df_get_bs_hor(4, 1, 1, 0, 0, nullptr, nullptr, strengths.data());
  EXPECT_EQ(strengths, hex("04040404 00000000 03030303 00000000"));
  // The outer edge takes the mean of both QPs, (1 + 51 + 1) >> 1 = 26. With 12 added, index 38
  // gives alpha 63; with 12 taken off, 14 gives beta 0. Inside, 51 + 12 is held at 51 for an alpha
  // of 255, and 39 gives beta 12. Where the strength is 0, tc0 is 0 too.
  k264t_df_get_tc0_alpha_beta(strengths.data(), 1, 51, 0, 12, -12, tc0.data(), alpha.data(), beta.data());
  EXPECT_EQ(tc0, hex("06060606 00000000 19191919 00000000"));
  EXPECT_THAT(alpha, ElementsAre(63, 255));
  EXPECT_THAT(beta, ElementsAre(0, 12));

  // Two inter macroblocks side by side.
  int16_t motion[4][8][2] = {};
  int8_t refs[4][8] = {};
  // A difference of 4, one full sample, counts as other motion and gives strength 1. The 3 on the
  // next line stays below that.
  motion[1][7][1] = 4;
  motion[2][7][0] = 3;
  refs[3][3] = 1;
  // The low 16 bits mark coded blocks of the right macroblock and the next 16 those of the left.
  // Block 3 on the left gives the first 02, and block 9, in row 2 and column 1, gives 02 on both
  // its sides. The other reference gives the 01 that ends the first edge.
  k264t_df_get_bs_ver(8, 1, 5, 5, 1 << (16 + 3) | 1 << 9, &motion[0][0][0] + 8, &refs[0][0] + 4,
                      strengths.data());
  EXPECT_EQ(strengths, hex("02000001 00000200 00000200 00010000"));
  // The outer edge stays 0 here, and the inner edges come out as above.
  k264t_df_get_bs_ver_sub(8, 0, 1 << 9, &motion[0][0][0] + 8, &refs[0][0] + 4, strengths.data());
  EXPECT_EQ(strengths, hex("00000000 00000200 00000200 00010000"));
  k264t_df_get_bs_hor_sub(8, 0, 1 << 9, &motion[0][0][0] + 8, &refs[0][0] + 4, strengths.data());
  EXPECT_EQ(strengths, hex("00000000 00000001 00020001 00020000"));
}

TEST_F(H264Kernels, PredictorsReadOnlyWhatIsAvailable) {
  const struct {
    k264t_ipred_fn* predict;
    int size, vertical, dc;
  } kinds[] = {{k264t_ipred_4x4_l, 4, 0, 2},
               {k264t_ipred_8x8_l, 8, 0, 2},
               {k264t_ipred_16x16_l, 16, 0, 2},
               {k264t_ipred_8x8_c, 8, 2, 0}};
  for (const auto& [predict, size, vertical, dc] : kinds) {
    // Left neighbours lie 2 bytes apart, and the buffer ends with the last of them. The zeros
    // between would show in the output if the step were ignored.
    Data above(size, 90), left(2 * size - 1), out(size * size);
    for (int y = 0; y < size; ++y) left[2 * y] = 40;
    // With no neighbour available, DC prediction gives 128 and must not touch the null pointers.
    EXPECT_EQ(predict(nullptr, nullptr, nullptr, out.data(), 2, size, dc, 0), 0);
    EXPECT_THAT(out, Each(128));
    EXPECT_EQ(predict(nullptr, above.data(), nullptr, out.data(), 2, size, vertical, K264T_ABOVE), 0);
    EXPECT_THAT(out, Each(90));
    EXPECT_EQ(predict(left.data(), nullptr, nullptr, out.data(), 2, size, 1, K264T_LEFT), 0);
    EXPECT_THAT(out, Each(40));
    // Mode 1 needs the left column. With just the row above at hand it has to be refused.
    EXPECT_EQ(predict(nullptr, above.data(), nullptr, out.data(), 2, size, 1, K264T_ABOVE), -1);
  }
}

// 8.5.12.2 and 8.5.13.2, along one row or column.
void transform(int16_t* v, int step, int size) {
  // Reads the live array, so the sums below must be complete before anything is written back.
  const auto d = [&](int i) { return v[i * step]; };
  // The even half of the 8-point transform is the 4-point one over every second input.
  const int wide = size / 4;
  const int a = d(0) + d(2 * wide), b = d(0) - d(2 * wide), c = (d(wide) >> 1) - d(3 * wide),
            e = d(wide) + (d(3 * wide) >> 1);
  const int even[] = {a + e, b + c, b - c, a - e};
  if (size == 4) {
    for (int i = 0; i < 4; ++i) v[i * step] = even[i];
    return;
  }
  const int p = d(5) - d(3) - d(7) - (d(7) >> 1), q = d(1) + d(7) - d(3) - (d(3) >> 1);
  const int r = d(7) - d(1) + d(5) + (d(5) >> 1), s = d(3) + d(5) + d(1) + (d(1) >> 1);
  const int odd[] = {s - (p >> 2), (q >> 2) - r, q + (r >> 2), p + (s >> 2)};
  for (int i = 0; i < 4; ++i) v[i * step] = even[i] + odd[i], v[(7 - i) * step] = even[i] - odd[i];
}

TEST_F(H264Kernels, ScalingTransformAndReconstruction) {
  for (int round = 0; round < 36; ++round) {
    // Size, QP remainder and shift make 2 * 6 * 3 = 36 combinations, each met once.
    const int size = round % 2 ? 8 : 4, m = round / 2 % 6, shift = round / 12, across = 16 / size;
    const int coded = between(0, 0xFFFF);
    std::vector<int16_t> values(256);
    for (int16_t& value : values) value = between(-5, 5);
    std::vector<int16_t> expected = values;
    for (int block = 0; block < across * across; ++block) {
      // Blocks that are not marked keep their values in `expected`, so the kernels must leave them
      // alone. With size 8 the low four bits are used.
      if (!(coded >> block & 1)) continue;
      int16_t* at = &expected[(block / across * 16 + block % across) * size];
      for (int i = 0; i < size * size; ++i) {
        int16_t& value = at[i / size * 16 + i % size];
        // The standard's flat weight of 16 is not in these tables. For 8x8 blocks this turns its
        // shift by 6 into one by 2, with 2 added for rounding; for 4x4 blocks the shift by 4
        // cancels out.
        value = size == 4 ? value * k264t_tbl_dq_matrix.at[16 * m + i] << shift
                          : ((value * k264t_tbl_dq_matrix8x8.at[64 * m + i] << shift) + 2) >> 2;
      }
      // Rows first, then columns. The halvings inside drop bits, so the other order can give other
      // values.
      for (int i = 0; i < size; ++i) transform(at + 16 * i, 1, size);
      for (int i = 0; i < size; ++i) transform(at + i, 16, size);
    }
    if (size == 4) {
      k264t_dq_l(values.data(), coded, shift, &k264t_tbl_dq_scale.at[4 * m]);
      k264t_it_l(values.data(), coded, 0);
    } else {
      k264t_dq_l_i8(values.data(), coded, shift, &k264t_tbl_dq_scale_blk8.at[32 * m]);
      k264t_it_l_i8(values.data(), coded);
    }
    ASSERT_EQ(values, expected) << round;

    const Data prediction(256, between(0, 255));
    Data frame(256);
    k264t_recon(values.data(), prediction.data(), 1, 16, 16, 16, frame.data());
    // The transform leaves the residual 64 times too large, so rounding and clipping happen here.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(frame[i], clip(prediction[i] + ((values[i] + 32) >> 6)));
  }
}

// The second DC level gives a step from left to right.
TEST_F(H264Kernels, DcLevelsSpreadOverTheirBlocks) {
  int16_t luma[256] = {}, cb[64] = {}, cr[64] = {};
  // Index 4 is the first level of the second 4x4 block, both in rows of 16 for luma and in rows of
  // 8 for chroma.
  luma[4] = cr[4] = 3;
  // No block is marked as coded, yet the DC levels must still arrive. Luma gets 3 * 10 * 4 / 4 =
  // 30 and chroma, which is divided by 2 instead, 60. Both are still before the final shift by 6.
  k264t_dq_l_i16(luma, 0, 2, k264t_tbl_dq_scale.at);
  k264t_it_l(luma, 0, 1);
  k264t_dq_c(cb, cr, 2, k264t_tbl_dq_scale.at, 0);
  k264t_it_c(cb, cr, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(luma[i], i % 16 < 8 ? 30 : -30) << i;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(cr[i], i % 8 < 4 ? 60 : -60) << i;
  EXPECT_THAT(cb, Each(0));
}

TEST_F(H264Kernels, FlatMatricesScaleAsTheFlatTablesDo) {
  using Levels = std::array<int16_t, 256>;
  Levels levels;
  for (int16_t& level : levels) level = between(-9, 9);
  int16_t flat4x4[16], flat8x8[64];
  // The matrix kernels expect the weight to be multiplied in already, and 16 is the weight that
  // changes nothing.
  for (int i = 0; i < 16; ++i) flat4x4[i] = 16 * k264t_tbl_dq_matrix.at[i];
  for (int i = 0; i < 64; ++i) flat8x8[i] = 16 * k264t_tbl_dq_matrix8x8.at[i];
  const auto scaled = [&](k264t_dq_fn* scale, const int16_t* table) {
    // Works on a copy, so both kernels of a pair start from the same levels. All 256 values are
    // compared, including those of blocks the mask leaves out.
    Levels values = levels;
    scale(values.data(), 0xA5D, 2, table);
    return values;
  };
  EXPECT_EQ(scaled(k264t_dq_l_matrix, flat4x4), scaled(k264t_dq_l, k264t_tbl_dq_scale.at));
  EXPECT_EQ(scaled(k264t_dq_l_i16_matrix, flat4x4), scaled(k264t_dq_l_i16, k264t_tbl_dq_scale.at));
  EXPECT_EQ(scaled(k264t_dq_l_i8_matrix, flat8x8), scaled(k264t_dq_l_i8, k264t_tbl_dq_scale_blk8.at));
  Levels chroma = levels;
  k264t_dq_c_matrix(&chroma[0], &chroma[64], 2, flat4x4, flat4x4, 1);
  // Overwrites `levels` itself, so this has to follow the comparisons that start from them.
  k264t_dq_c(&levels[0], &levels[64], 2, k264t_tbl_dq_scale.at, 1);
  EXPECT_EQ(chroma, levels);
}

TEST_F(H264Kernels, FillAMacroblock) {
  Data ramp(32), block(256);
  std::iota(ramp.begin(), ramp.end(), 0);
  k264t_memcpy_i(block.data(), ramp.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], i % 16);
  // Fills each row with one value from a column whose entries lie 2 bytes apart: row 15 takes
  // entry 30.
  k264t_memset_16_1(block.data(), ramp.data(), 2);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], i / 16 * 2);
  k264t_memset_16_2(block.data(), 7);
  EXPECT_THAT(block, Each(7));
}

}  // namespace
}  // namespace kpix::test
