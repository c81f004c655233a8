// The exported stages and kernels of MS-MPEG4 v3, WMV7 and WMV8.
#include <cmath>
#include <numbers>
#include <random>

#include "tests/support/media_file.hpp"
#include "vdec/msmpeg4/kmp43td.h"
#include "vdec/wmv7/kwmv7td.h"
#include "vdec/wmv7/kwmv7td_tools.h"
#include "vdec/wmv8/kwmv8td.h"
#include "vdec/wmv8/kwmv8td_tools.h"

namespace kpix::test {
namespace {

using testing::ElementsAre;

// An instance that has decoded a vector, and whose reader is back at the start of the picture.
struct Rewound {
  Rewound(const std::string& name, void* instance, kpixcd_decode_fn decode,
          int (*get_parts)(void*, kmp43td_parts*), kpixcd_delete_fn destroy, int header_bytes)
      : data(MediaFile(fixture_path("vdec/msmpeg4/vectors/" + name + ".wmv")).key_frame().data),
        decoder(instance, destroy) {
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {};
    EXPECT_EQ(decode(instance, &frame, &param, nullptr, nullptr), KPIXCD_OK);
    EXPECT_EQ(get_parts(instance, &parts), 0);
    // Taken before the planes are cleared. The clearing makes sure that a stage which draws
    // nothing cannot pass on the samples of the first decode.
    expected = samples();
    for (int plane = 0; plane < 3; ++plane) std::fill_n(parts.frame->plane[plane], plane_size(plane), 0);
    kcmn_bsr_init(parts.bsr, &data[header_bytes], static_cast<int>(data.size()) - header_bytes, nullptr);
  }

  int plane_size(int plane) const { return parts.frame->width * parts.frame->height / (plane ? 4 : 1); }

  Data samples() const {
    Data all;
    for (int plane = 0; plane < 3; ++plane)
      all.insert(all.end(), parts.frame->plane[plane], parts.frame->plane[plane] + plane_size(plane));
    return all;
  }

  // Leaves mb one row past the end, which lets a test ask for a macroblock too many. An ASSERT
  // inside visit returns from visit only, so the loop goes on after a failure.
  template <class Visit>
  void for_each_macroblock(kmp43td_mb& mb, int slice_rows, Visit visit) {
    for (mb.mb_y = 0; mb.mb_y < parts.frame->height / 16; ++mb.mb_y) {
      mb.slice_row = mb.mb_y % slice_rows;
      for (mb.mb_x = 0; mb.mb_x < parts.frame->width / 16; ++mb.mb_x) visit();
    }
  }

  Data data, expected;
  std::unique_ptr<void, kpixcd_delete_fn> decoder;
  kmp43td_parts parts = {};
};

Rewound v3() {
  return {
      "v3_slices", kmp43td_create(3, nullptr, nullptr), kmp43td_decode, kmp43td_get_parts, kmp43td_delete, 8};
}
Rewound wmv8(const char* name) {
  return {name, kwmv8td_create(4, nullptr, nullptr), kwmv8td_decode, kwmv8td_get_parts, kwmv8td_delete, 12};
}

TEST(MsMpeg4Tools, V3StagesDrawTheSamePicture) {
  Rewound run = v3();
  void* decoder = run.decoder.get();
  kmp43td_pic_hdr header;
  ASSERT_EQ(kmp43td_vld_head_pic(run.parts.bsr, &header), 0);
  EXPECT_EQ(header.slice_code, 24);
  kmp43td_mb mb = {};
  run.for_each_macroblock(mb, 2, [&] {
    ASSERT_EQ(kmp43td_vld_mb(decoder, &mb), 0);
    kmp43td_dq_mb(decoder, &mb);
    kmp43td_idct_mb(decoder, &mb);
    kmp43td_recon_mb(decoder, &mb);
  });
  EXPECT_EQ(run.samples(), run.expected);
  EXPECT_EQ(kmp43td_vld_mb(decoder, &mb), -1);

  kpixcd_bs_info info;
  // These 25 bits reach into the fourth byte. They hold no picture size, so the 64 by 64 below
  // comes from the instance.
  const Data flat = bits("00 00010 10111 0 0 0   1 0 1 1 1 1 00 00");
  EXPECT_EQ(kmp43td_bs(decoder, flat.data(), 4, nullptr, nullptr), KPIXCD_ERR_NO_INFO);
  ASSERT_EQ(kmp43td_bs(decoder, flat.data(), 4, nullptr, &info), KPIXCD_OK);
  EXPECT_THAT((std::array{info.complete, info.width, info.height, info.consumed, info.extra[0]}),
              ElementsAre(1, 64, 64, 4, 1));
}

TEST(MsMpeg4Tools, Wmv8StagesDrawTheSamePictures) {
  Rewound plain = wmv8("fixed_tables");
  ASSERT_EQ(kwmv8td_vld_plh(plain.decoder.get()), 0);
  kwmv8td_mb mb = {};
  // With 99 as the slice height, slice_row equals mb_y in a picture of up to 99 rows, so it counts
  // as one slice. Unlike v3, there is no dequantising call between reading and transforming.
  plain.for_each_macroblock(mb.common, 99, [&] {
    ASSERT_EQ(kwmv8td_vld_mb(plain.decoder.get(), &mb), 0);
    kwmv8td_idct_mb(plain.decoder.get(), &mb);
    kwmv8td_recon_mb(plain.decoder.get(), &mb);
  });
  EXPECT_EQ(plain.samples(), plain.expected);

  Rewound x8 = wmv8("x8_q9_loop");
  ASSERT_EQ(kwmv8td_vld_plh(x8.decoder.get()), 0);
  // The first bit after the picture header applies to the whole picture, so it is read once,
  // before the blocks.
  kwmv8td_x8 state = {.scale_on = static_cast<uint8_t>(kcmn_bsr_read1(x8.parts.bsr))};
  for (; state.blk_row < 8; ++state.blk_row) {
    for (state.blk_col = 0; state.blk_col < 12; ++state.blk_col) {
      // Chroma comes once for four luma blocks, after the one whose row and column are both odd:
      // at row 1, column 1 the planes are 0, 1 and 2.
      for (int plane = 0; plane < (state.blk_row & state.blk_col & 1 ? 3 : 1); ++plane)
        ASSERT_EQ(kwmv8td_x8_dec_blk(x8.decoder.get(), &state, plane), 0);
    }
  }
  EXPECT_EQ(x8.samples(), x8.expected);
  EXPECT_EQ(kwmv8td_x8_dec_blk(x8.decoder.get(), &state, 0), -1);
}

TEST(MsMpeg4Tools, ATieIsPredictedFromAboveInV3AndFromTheLeftInWmv7) {
  Rewound old = v3();
  Rewound wmv7("wmv7_mb_tables", kwmv7td_create(3, nullptr, nullptr), kwmv7td_decode, kwmv7td_get_parts,
               kwmv7td_delete, 8);
  const int quant = wmv7.data[8] >> 1 & 31;
  // Freshly reset stores make the neighbours equal, so neither direction wins: v3 then answers 2
  // for above, WMV7 answers 1 for left.
  kmp43td_acdc_default_frm(old.parts.acdc, 4, 8, 8);
  kwmv7td_acdc_default_frm(wmv7.parts.acdc, 4, 8, 8);
  kmp43td_mb mb = {.ac_pred = 1};
  EXPECT_EQ(kmp43td_acdc_dc_blk(old.decoder.get(), &mb, mb.coef, 0), 2);

  mb.coef[0] = 2;
  EXPECT_EQ(kwmv7td_acdc_dc_blk(wmv7.decoder.get(), &mb, mb.coef, 0), 1);
  // The prediction is 128 and the level 2, so the result is 130 times the DC scaler, which is 10
  // at quantiser 8.
  EXPECT_EQ(mb.coef[0], 130 * (quant < 5 ? 8 : quant / 2 + 6));
  mb.coef[32] = -3;
  kwmv7td_acdc_ac_blk(wmv7.decoder.get(), &mb, mb.coef, 0, 1);
  // Level -3 becomes 2 * 3 + 1 = 7 times the quantiser, less 1 if that is even: -55 at quantiser
  // 8.
  EXPECT_EQ(mb.coef[32], -(7 * quant - !(quant % 2)));
  EXPECT_EQ(kwmv7td_acdc_dc_blk(wmv7.decoder.get(), &mb, mb.coef + 8, 1), 1);
  // Block 1 has no levels, so it shows what block 0 left for it: the same DC, and -3 in its first
  // column. The store therefore keeps the level itself, not the dequantised value.
  EXPECT_EQ(std::pair(mb.coef[8], mb.coef[40]), std::pair(mb.coef[0], int16_t{-3}));
}

TEST(MsMpeg4Tools, Wmv7ReadsTheMacroblockTableFlagAboveBitRate50) {
  const auto header = [](const std::string& bitrate) {
    const Data data = bits("00 00111 10111 11001" + bitrate + "0 1 1 0 0");
    const int32_t size[] = {176, 144};
    kcmn_bsr bsr;
    kcmn_bsr_init(&bsr, data.data(), static_cast<int>(data.size()), nullptr);
    kwmv7td_pic_hdr found;
    EXPECT_EQ(kwmv7td_vld_head_pic(&bsr, &found, size), 0);
    return std::array<int, 4>{found.mb_tbl, found.ac_tbl_c, found.dc_tbl, found.small_pic};
  };
  // The same five bits follow either rate. At 50 the 1 1 is chroma table 2 and the last 0 is the
  // DC table. At 51 the first of those ones is the flag, which drops the picture's AC table codes,
  // so the second one is already the DC table.
  EXPECT_THAT(header("00000110010"), ElementsAre(0, 2, 0, 1));
  EXPECT_THAT(header("00000110011"), ElementsAre(1, 0, 1, 1));
}

TEST(MsMpeg4Tools, DcScalersFollowTheirQuantisers) {
  // Quantiser, v3 luma and chroma, WMV7.
  const int cases[][4] = {{1, 8, 8, 8},    {4, 8, 8, 8},     {5, 10, 9, 8},    {8, 16, 10, 10},
                          {9, 17, 11, 10}, {24, 32, 18, 18}, {25, 34, 19, 18}, {31, 46, 25, 21}};
  // The rows sit on both sides of the bends. For v3, luma is 2q from 5 to 8, q + 8 up to 24 and 2q
  // - 16 beyond, so 24 gives 32 and 25 gives 34. WMV7 has one rule from 5 on, q / 2 + 6.
  for (const auto& [quant, luma, chroma, wmv7] : cases) {
    EXPECT_EQ(std::tuple(kmp43td_dq_dc_scaler(quant, 1), kmp43td_dq_dc_scaler(quant, 0),
                         kwmv7td_dq_dc_scaler(quant, 1), kwmv7td_dq_dc_scaler(quant, 0)),
              std::tuple(luma, chroma, wmv7, wmv7))
        << quant;
  }
}

TEST(MsMpeg4Tools, KernelsDequantiseTransformAndSaturate) {
  // A DC, and levels of 1 and -1 in block 0 and in Cr.
  std::array<int16_t, 384> levels = {};
  levels[0] = 77, levels[1] = 1, levels[16] = -1, levels[265] = 1;
  for (const auto& [quant, intra, pattern, first, last] :
       {std::tuple(10, 1, 0, 29, 29), std::tuple(11, 1, 0, 33, 33), std::tuple(10, 0, 1, 1, 29)}) {
    auto coef = levels;
    EXPECT_EQ(kmp43t_dq_mb(coef.data(), quant, intra, pattern), 0);
    // 10 * 3 - 1 = 29 and 11 * 3 = 33. In the third case the pattern bit of block 0 is set and
    // leaves its levels alone, while Cr is still scaled.
    EXPECT_THAT((std::array{coef[0], coef[1], coef[16], coef[265]}), ElementsAre(77, first, -first, last));
    auto same = levels;
    kwmv7t_dq_mb(same.data(), quant, intra, pattern);
    EXPECT_EQ(same, coef);
  }
  // WMV8 clips to 12 bits and scales the DC.
  auto coef = levels;
  coef[1] = 1000, coef[16] = -1000;
  kwmv8t_dq_mb(coef.data(), 31, 1, 0, 10);
  EXPECT_THAT((std::array{coef[0], coef[1], coef[16], coef[265]}),
              ElementsAre(770, 2047, -2048, 1 * 62 + 31));

  // A lone DC of 1024 is flat at 128, in the raster and in an X8 block of eight a row.
  for (const auto transform : {&kmp43t_idct_blk, &kwmv7t_idct_blk, &kwmv8t_idct8x8}) {
    // The transform works on eight of the sixteen columns. The other half must stay 0, because in
    // a macroblock it belongs to the neighbouring block.
    std::array<int16_t, 128> block = {1024};
    transform(block.data());
    for (int at = 0; at < 128; ++at) EXPECT_EQ(block[at], at % 16 < 8 ? 128 : 0) << at;
  }
  std::array<int16_t, 64> x8 = {1024};
  kwmv8t_x8_idct(x8.data());
  EXPECT_THAT(x8, testing::Each(128));

  // Stores saturate either way.
  std::array<int16_t, 128> residual = {};
  residual[0] = -5, residual[1] = 300, residual[2] = 100, residual[16] = 10, residual[17] = -10;
  std::array<uint8_t, 128> pred = {};
  pred[0] = pred[16] = 250, pred[1] = pred[17] = 5;
  uint8_t out[8][8];
  kmp43t_recon_mb_cpy8x8_coef(residual.data(), 8, out[0]);
  EXPECT_THAT((std::array{out[0][0], out[0][1], out[0][2], out[1][0]}), ElementsAre(0, 255, 100, 10));
  kmp43t_recon_mb_add8x8(residual.data(), pred.data(), 8, out[0]);
  // 250 - 5 = 245, while 5 + 300 and 250 + 10 stop at 255 and 5 - 10 stops at 0.
  EXPECT_THAT((std::array{out[0][0], out[0][1], out[1][0], out[1][1]}), ElementsAre(245, 255, 255, 0));
  std::array<int16_t, 64> x8_residual = {-5, 300, 100, 0, 0, 0, 0, 0, 10, -10};
  uint8_t sums[8][8] = {{250, 5, 100}, {250, 5}};
  kwmv8t_x8_recon_blk(sums[0], x8_residual.data(), 8);
  EXPECT_THAT((std::array{sums[0][0], sums[0][1], sums[0][2], sums[1][0], sums[1][1]}),
              ElementsAre(245, 255, 200, 255, 0));
}

TEST(MsMpeg4Tools, HalfBlockTransformsAreInverseDcts) {
  const auto basis = [](int size, int frequency, int at) {
    return std::sqrt((frequency ? 2.0 : 1.0) / size) *
           std::cos(std::numbers::pi * (2 * at + 1) * frequency / (2 * size));
  };
  std::minstd_rand random;
  for (const auto& [transform, width, height] :
       {std::tuple(&kwmv8t_idct8x4, 8, 4), std::tuple(&kwmv8t_idct4x8, 4, 8)}) {
    std::array<int16_t, 128> before;
    for (int16_t& value : before) value = static_cast<int16_t>(random() % 201) - 100;
    auto after = before;
    transform(after.data());
    for (int at = 0; at < 128; ++at) {
      double expected = 0;
      for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u)
          expected += before[16 * v + u] * basis(width, u, at % 16) * basis(height, v, at / 16);
      }
      // Outside its own half block the transform must leave the input as it was. The tolerance
      // allows 0.5 for rounding to integers and a little more.
      EXPECT_NEAR(after[at], at % 16 < width && at / 16 < height ? expected : before[at], 0.75)
          << width << " " << at;
    }
  }
}

TEST(MsMpeg4Tools, Wmv8FiltersEachLineOnItsOwn) {
  // Line 2, which would decide for four in VC-1, has a step too small to change.
  for (const bool vertical : {false, true}) {
    for (const int quant : {8, 10}) {
      uint8_t samples[8][8];
      const auto at = [&](int line, int i) -> uint8_t& {
        return vertical ? samples[line][i] : samples[i][line];
      };
      for (int i = 0; i < 64; ++i) at(i / 8, i % 8) = i % 8 < 4 ? 100 : i / 8 == 2 ? 101 : 120;
      (vertical ? kwmv8t_df_ver : kwmv8t_df_hor)(&at(0, 3), quant, 8, 8);
      // The step of 20 is kept at quantiser 8 and drawn in by 5 from each side at 10.
      const int change = quant == 10 ? 5 : 0;
      EXPECT_THAT((std::array{at(0, 3), at(0, 4), at(2, 3), at(2, 4)}),
                  ElementsAre(100 + change, 120 - change, 100, 101));
    }
  }
}

TEST(MsMpeg4Tools, TheWmv8LoopFilterTakesHorizontalEdgesFirst) {
  Data frame = MediaFile(media_path("msmpeg4/wmv2_long_runs.avi")).key_frame().data;
  const Picture expected = decode_frame(KPIX_CODEC_WMV8, frame, 320, 240).picture;
  const Data unfiltered = expected.bytes();
  for (int plane = 0; plane < 3; ++plane) {
    const int width = expected.image.w[plane], height = expected.image.h[plane];
    // Starts at 8, as the picture's border is not an edge, and passes the last sample before the
    // edge. The horizontal edges of a plane are finished before its first vertical one, whose
    // filter reads samples already changed where the two cross.
    for (int y = 8; y < height; y += 8) {
      for (int x = 0; x < width; x += 8) kwmv8t_df_hor(&expected.at(plane, x, y - 1), 12, width, 8);
    }
    for (int x = 8; x < width; x += 8) {
      for (int y = 0; y < height; y += 8) kwmv8t_df_ver(&expected.at(plane, x - 1, y), 12, width, 8);
    }
  }
  // If the filter changed nothing here, the last check would pass even for a decoder that ignores
  // the flag.
  EXPECT_NE(expected.bytes(), unfiltered);
  // Turns the loop filter on in the sequence header; the picture's own bits stay the same.
  frame[6] |= 0x40;
  EXPECT_THAT(decode_frame(KPIX_CODEC_WMV8, frame, 320, 240).picture, SamePlanesAs(expected));
}

}  // namespace
}  // namespace kpix::test
