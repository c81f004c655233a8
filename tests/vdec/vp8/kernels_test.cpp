// The exported kernels against the plain arithmetic of RFC 6386.
#include <memory>
#include <random>

#include "common/arithmetic.hpp"
#include "tests/support/files.hpp"
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/kvp8t.h"
#include "vdec/vp8/kvp8td.h"
#include "vdec/vp8/kvp8td_tools.h"

namespace kpix::test {
namespace {

using testing::Each;
using Block = std::array<int16_t, 16>;

// Both blocks start five rows down, at columns 5 and 29 of a 24-row buffer. That leaves room for
// the four samples the filters read before an edge, and for the row, column and corner that
// prediction reads.
constexpr int kStride = 48, kLumaAt = 5 * kStride + 5, kCrAt = kLumaAt + 24;

class Vp8Kernels : public testing::Test {
 protected:
  int between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  Data noise(int spread) {
    Data samples(24 * kStride);
    const int centre = between(0, 255);
    for (uint8_t& sample : samples) sample = clip_u8(centre + between(-spread, spread));
    return samples;
  }

 private:
  // Seeded by default and built anew with the fixture, so a test draws the same numbers on each
  // run, whichever tests ran before it.
  std::mt19937 random_;
};

// 7.3, a bit at a time.
TEST_F(Vp8Kernels, BoolDecoderFollowsThePlainOne) {
  for (int size = 0; size < 40; ++size) {
    Data data(size);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(between(0, 254));
    int position = 0, value = 0, range = 255;
    const auto shift_in = [&] {
      // Bits past the end of the data read as zero. The loop below runs until 80 bits have been
      // taken beyond it, so the reader has to go on in the same way, even for empty data.
      value = value * 2 + (position / 8 < size ? data[position / 8] >> (7 - position % 8) & 1 : 0);
      ++position;
    };
    while (position < 8) shift_in();
    kvp8td_bool_dec reader;
    kvp8td_bs_init(&reader, data.data(), size, nullptr);
    while (position < 8 * size + 80) {
      // The split lies between 1 and range - 1, even for a probability of 0, so either bit is
      // possible. With range 255 and prob 128 it is 1 + (254 * 128 >> 8) = 128; a value of 200
      // then gives bit 1 and leaves value 72 and range 127, which one doubling brings to 254.
      const int prob = between(0, 255), split = 1 + ((range - 1) * prob >> 8), bit = value >= split;
      value -= bit * split;
      for (range = bit ? range - split : split; range < 128; range *= 2) shift_in();
      ASSERT_EQ(kvp8td_decode_bool(&reader, prob), bit) << size << " bytes, bit " << position;
    }
  }
}

TEST_F(Vp8Kernels, TokenCodesAreThoseOfTheTree) {
  EXPECT_THAT(kvp8td_coef_encodings.at[5], testing::FieldsAre(0b111100, 6));
  EXPECT_THAT(kvp8td_kf_ymode_encodings.at[KVP8T_V_PRED], testing::FieldsAre(0b101, 3));
}

// Can work in place because the neighbours it reads lie outside the block and are not overwritten.
// `above` and `left` matter to the mean alone; the other modes read the border whatever the flags
// say.
void predict_plainly(uint8_t* at, int size, int mode, bool above, bool left) {
  int sum = 0;
  for (int i = 0; i < size; ++i) sum += above * at[i - kStride] + left * at[i * kStride - 1];
  // Half the count is added to round to nearest: four samples adding up to 10 give (10 + 2) / 4 =
  // 3. With neither side available there is nothing to average, and 128 stands in.
  const int count = size * (above + left), mean = count ? (sum + count / 2) / count : 128;
  for (int i = 0; i < size * size; ++i) {
    const int a = at[i % size - kStride], l = at[i / size * kStride - 1];
    const int values[] = {mean, a, l, a + l - at[-kStride - 1], mean};
    at[i / size * kStride + i % size] = clip_u8(values[mode]);
  }
}

TEST_F(Vp8Kernels, PredictInPlace) {
  for (int i = 0; i < 20; ++i) {
    // Five modes by four cases of availability. `left` is 0 or 2 here, so the kernels must take a
    // 2 as available too.
    const int mode = i / 4, above = i & 1, left = i & 2;
    Data actual = noise(200), expected = actual;
    uint8_t *first = &actual[kLumaAt], *cr = &actual[kCrAt];
    kvp8t_ipred_16x16_l(first - kStride, first, kStride, mode, above, left);
    predict_plainly(&expected[kLumaAt], 16, mode, above, left);
    ASSERT_EQ(actual, expected) << i;
    kvp8t_ipred_8x8_c(first - kStride, cr - kStride, first, cr, kStride, mode, above, left);
    for (const int at : {kLumaAt, kCrAt}) predict_plainly(&expected[at], 8, mode, above, left);
    // Nothing is done to `expected` for this call: the kernel must leave the samples alone when
    // given KVP8T_B_MODES.
    kvp8t_ipred_4x4_l(cr + 16, kStride, KVP8T_B_MODES);
    kvp8t_ipred_4x4_l(cr + 12, kStride, above ? KVP8T_B_TM_PRED : KVP8T_B_DC_PRED);
    predict_plainly(&expected[kCrAt + 12], 4, above ? KVP8T_TM_PRED : KVP8T_DC_PRED, true, true);
    ASSERT_EQ(actual, expected) << i;
  }
}

// 14.3 and 14.4.
Block transform_plainly(Block block, bool walsh) {
  const auto cosine = [](int v) { return v + (v * 20091 >> 16); };
  const auto sine = [](int v) { return v * 35468 >> 16; };
  // Each pass transforms columns and writes the results as rows. The second pass thereby undoes
  // the transposition of the first.
  for (int pass = 0; pass < 2; ++pass) {
    const Block in = block;
    for (int i = 0; i < 4; ++i) {
      const int d0 = in[i], d1 = in[4 + i], d2 = in[8 + i], d3 = in[12 + i];
      const int c = sine(d1) - cosine(d3), e = cosine(d1) + sine(d3);
      const auto out =
          walsh ? std::array{d0 + d1 + d2 + d3, d0 + d1 - d2 - d3, d0 - d1 - d2 + d3, d0 - d1 + d2 - d3}
                : std::array{d0 + d2 + e, d0 - d2 + c, d0 - d2 - c, d0 + d2 - e};
      // Only the second pass scales down. The rounding term is 4, or 3 for the Walsh transform: an
      // output of 4 becomes 1 in the one and 0 in the other.
      for (int k = 0; k < 4; ++k)
        block[4 * i + k] = static_cast<int16_t>(pass ? (out[k] + 4 - walsh) >> 3 : out[k]);
    }
  }
  return block;
}

TEST_F(Vp8Kernels, TransformAndAdd) {
  for (int round = 0; round < 20; ++round) {
    Block factors, products, walsh;
    int16_t coef[4 * 16], diff[4 * 16];
    for (int16_t& factor : factors) factor = static_cast<int16_t>(between(4, 40));
    for (int16_t& value : coef) value = static_cast<int16_t>(between(-20, 20));
    kvp8t_itdq_mul16_block(products.data(), coef, factors.data());
    kvp8t_itdq_inv_walsh4x4(products.data(), walsh.data());
    EXPECT_EQ(walsh, transform_plainly(products, true));
    kvp8t_itdq_inv_walsh4x4_short(-12, products.data());
    EXPECT_THAT(products, Each(-2));

    const int8_t eob[] = {15, 1, 0, 2};
    const int own_dc = round % 2;
    Data actual = noise(200), expected = actual;
    for (int b = 0; b < 4; ++b) {
      Block block = {};
      // With an eob of 0 or 1 the other coefficients stay out of the expected block, although
      // `coef` holds random values there. With 2, all sixteen count.
      for (int i = 0; eob[b] > 1 && i < 16; ++i)
        block[i] = static_cast<int16_t>(coef[16 * b + i] * factors[i]);
      // A DC of its own is used only by a block with an eob above 1; the others take theirs from
      // the Walsh output even when `own_dc` is set.
      if (!own_dc || eob[b] <= 1) block[0] = walsh[b];
      block = transform_plainly(block, false);
      for (int i = 0; i < 16; ++i) {
        uint8_t& sample = expected[(b / 2 * 4 + i / 4) * kStride + b % 2 * 4 + i % 4];
        sample = clip_u8(sample + block[i]);
      }
    }
    kvp8t_itdq_4x4(coef, factors.data(), walsh.data(), eob, 4, own_dc, diff);
    kvp8t_recon(coef, diff, walsh.data(), actual.data(), eob, 2, kStride, 8);
    ASSERT_EQ(actual, expected);
    EXPECT_THAT((std::array{coef[0], coef[15], coef[16], coef[32]}), Each(0));
  }
}

enum class Kind { kSimple, kInner, kMacroblock };

// 15.2 and 15.3.
void filter_plainly(uint8_t* q0, int step, Kind kind, int flim, int lim, int thr) {
  const auto s = [&](int i) -> uint8_t& { return q0[i * step]; };
  const auto apart = [&](int a, int b) { return std::abs(s(a) - s(b)); };
  const auto c = [](int v) { return std::clamp(v, -128, 127); };
  const auto move = [&](int i, int p_step, int q_step) {
    s(-1 - i) = clip_u8(s(-1 - i) + p_step);
    s(i) = clip_u8(s(i) - q_step);
  };
  // With flim 10 and lim 5 the bound is 25. Samples 98, 100 | 110, 112 give 2 * 10 + 14 / 2 = 27
  // and stay as they are.
  if (2 * apart(-1, 0) + apart(-2, 1) / 2 > 2 * flim + lim) return;
  // -1 is missing from the list because the step over the edge itself has just been tested.
  for (const int i : {-4, -3, -2, 0, 1, 2}) {
    if (kind != Kind::kSimple && apart(i, i + 1) > lim) return;
  }
  const bool high = kind == Kind::kSimple || apart(-2, -1) > thr || apart(0, 1) > thr;
  const int w = c((high || kind == Kind::kMacroblock ? c(s(-2) - s(1)) : 0) + 3 * (s(0) - s(-1)));
  if (kind == Kind::kMacroblock && !high) {
    // The weights are 27, 18 and 9, falling away from the edge: w = 10 moves the three pairs by 2,
    // 1 and 1.
    for (int i = 0; i < 3; ++i) move(i, (9 * (3 - i) * w + 63) >> 7, (9 * (3 - i) * w + 63) >> 7);
    return;
  }
  // The two sides round differently, so that a small step is not applied twice: w = 4 moves the
  // sample after the edge by 1 and the one before it by 0.
  const int f1 = c(w + 4) >> 3;
  move(0, c(w + 3) >> 3, f1);
  if (!high) move(1, (f1 + 1) >> 1, (f1 + 1) >> 1);
}

TEST_F(Vp8Kernels, FilterEdges) {
  const struct {
    Kind kind;
    int across;
    kvp8t_luma_edge_fn* luma;
    kvp8t_chroma_edge_fn* chroma;
  } kernels[] = {
      {Kind::kSimple, kStride, kvp8t_loop_filt_simple_hor_edge, nullptr},
      {Kind::kSimple, 1, kvp8t_loop_filt_simple_ver_edge, nullptr},
      {Kind::kInner, kStride, kvp8t_loop_filt_hor_edge_luma, kvp8t_loop_filt_hor_edge_chroma},
      {Kind::kInner, 1, kvp8t_loop_filt_ver_edge_luma, kvp8t_loop_filt_ver_edge_chroma},
      {Kind::kMacroblock, kStride, kvp8t_mbloop_filt_hor_edge_luma, kvp8t_mbloop_filt_hor_edge_chroma},
      {Kind::kMacroblock, 1, kvp8t_mbloop_filt_ver_edge_luma, kvp8t_mbloop_filt_ver_edge_chroma},
  };
  for (int round = 0; round < 3000; ++round) {
    const auto& [kind, across, luma, chroma] = kernels[round % 6];
    const auto limit = [&](int largest) { return Data(16, static_cast<uint8_t>(between(0, largest))); };
    const Data flim = limit(65), lim = limit(63), thr = limit(3);
    Data actual = noise(1 << between(0, 7));
    const int jump = between(-90, 90), along = kStride + 1 - across;
    for (int i = 0; i < 64; ++i) {
      uint8_t& sample = actual[kLumaAt + i / 4 * along + i % 4 * across];
      sample = clip_u8(sample + jump);
    }
    Data expected = actual;
    const bool planes = chroma && between(0, 1);
    for (int i = 0; i < 16; ++i) {
      const int at = planes && i >= 8 ? kCrAt + (i - 8) * along : kLumaAt + i * along;
      filter_plainly(&expected[at], across, kind, flim[0], lim[0], thr[0]);
    }
    if (planes) {
      chroma(&actual[kLumaAt], kStride, flim.data(), lim.data(), thr.data(), &actual[kCrAt]);
    } else {
      luma(&actual[kLumaAt], kStride, flim.data(), lim.data(), thr.data(), 2);
    }
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

// The decoder filters a macroblock in registers, all its edges at once. On random samples, and with random
// levels, sharpness and inner edges, that must give what each edge filtered in turn gives (15.1
// to 15.3, 9.6).
TEST_F(Vp8Kernels, FilterFramesEdgeByEdge) {
  const Data frame = video_packet(media_path("vp8/coarse.webm"));
  const std::unique_ptr<void, decltype(&kvp8td_delete)> instance(
      kvp8td_create(KPIXCD_VARIANT_LENGTHS, nullptr, nullptr), kvp8td_delete);
  auto* decoder = static_cast<kvp8td_handle*>(instance.get());
  kimgp_image out = {};
  kpixcd_bs_info info;
  ASSERT_EQ(kvp8td_bs(decoder, frame.data(), static_cast<int>(frame.size()), &out, &info), 0);
  const FrameBuffer& picture = decoder->frame;
  kvp8td_frame_hdr& hdr = decoder->hdr;
  hdr.seg_abs = 0;
  std::ranges::fill(hdr.seg_lf, 0);
  for (int round = 0; round < 2 * 63; ++round) {
    hdr.filter_type = static_cast<uint8_t>(round % 2);
    hdr.sharpness = static_cast<uint8_t>(between(0, 7));
    hdr.ref_lf_delta[0] = static_cast<int8_t>(between(-8, 8));
    hdr.mode_lf_delta[0] = static_cast<int8_t>(between(-8, 8));
    // The 126 rounds take the frame level from 1 to 63, once for each filter type.
    const int frame_level = 1 + round / 2, spread = 1 << between(0, 6);
    for (int i = 0; i < decoder->mb_cols * decoder->mb_rows; ++i)
      decoder->notes[i] = {.segment = 0, .subblocks = between(0, 1) == 1, .inner_edges = between(0, 1) == 1};

    Data expected[3];
    for (int k = 0; k < 3; ++k) {
      const int size = k ? 8 : 16;
      for (int y = 0; y < decoder->mb_rows * size; ++y) {
        for (int x = 0; x < decoder->mb_cols * size; ++x) {
          // Macroblocks lie on centres of 32, 112 and 192, and every other 4x4 block is raised by
          // up to 20, which gives steep outer edges and shallow inner ones.
          const int centre = 32 + (x / size + y / size) % 3 * 80 + (x / 4 + y / 4) % 2 * between(0, 20);
          *picture.at(k, x, y) = clip_u8(centre + between(-spread, spread));
        }
      }
      expected[k].assign(picture.plane[k], picture.plane[k] + picture.stride(k) * decoder->mb_rows * size);
    }

    // Raster order matters, because a macroblock's filters read and change samples that its left
    // and upper neighbours have already altered.
    for (int i = 0; i < decoder->mb_cols * decoder->mb_rows; ++i) {
      const vp8::FilterNote note = decoder->notes[i];
      const int level =
          std::clamp(frame_level + hdr.ref_lf_delta[0] + note.subblocks * hdr.mode_lf_delta[0], 0, 63);
      if (level == 0) continue;
      // Level 40 with sharpness 5 becomes 40 >> 2 = 10, and is then held to 9 - 5 = 4. The floor
      // of 1 is for low levels, which shift down to 0.
      int interior = level >> (hdr.sharpness > 0) >> (hdr.sharpness > 4);
      if (hdr.sharpness > 0) interior = std::min(interior, 9 - hdr.sharpness);
      interior = std::max(interior, 1);
      const int threshold = level >= 40 ? 2 : level >= 15 ? 1 : 0;
      const Kind inner = hdr.filter_type ? Kind::kSimple : Kind::kInner;
      const Kind outer = hdr.filter_type ? Kind::kSimple : Kind::kMacroblock;
      for (int k = 0; k < (hdr.filter_type ? 1 : 3); ++k) {
        const int size = k ? 8 : 16, stride = static_cast<int>(picture.stride(k));
        uint8_t* corner = &expected[k][i / decoder->mb_cols * size * stride + i % decoder->mb_cols * size];
        const auto edge = [&](int at, bool vertical, Kind kind, int edge_level) {
          for (int j = 0; j < size; ++j) {
            uint8_t* q0 = vertical ? corner + j * stride + at : corner + at * stride + j;
            filter_plainly(q0, vertical ? 1 : stride, kind, edge_level, interior, threshold);
          }
        };
        // Vertical edges come first, outer before inner, then the horizontal ones on their result.
        // Edges on the left and top border of the picture have no neighbour and are skipped.
        for (const bool vertical : {true, false}) {
          if (vertical ? i % decoder->mb_cols : i / decoder->mb_cols) edge(0, vertical, outer, level + 2);
          for (int at = 4; note.inner_edges && at < size; at += 4) edge(at, vertical, inner, level);
        }
      }
    }

    kvp8td_init_loop_filt(decoder);
    kvp8td_loop_filt_frame(decoder, frame_level);
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(std::equal(expected[k].begin(), expected[k].end(), picture.plane[k]))
          << "round " << round << ", plane " << k;
    }
  }
}

}  // namespace
}  // namespace kpix::test
