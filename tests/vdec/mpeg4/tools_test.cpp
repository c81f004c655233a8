/*
 * Runs the MPEG-4 decoder's exported tools one stage at a time and checks them against reference
 * pictures, worked numbers or plain arithmetic. The fixture owns one decoder and the bytes its bit
 * reader walks over. A test opens data, parses the headers in stream order, then reads,
 * dequantises, transforms and draws macroblock after macroblock. Reader, work block and frame
 * belong to the decoder and carry state between calls, while the prediction and dequantiser tests
 * bring their own data.
 */
#include <random>

#include "tests/support/picture.hpp"
#include "vdec/mpeg4/kmp4vtd.h"
#include "vdec/mpeg4/kmp4vtd_tools.h"

namespace kpix::test {
namespace {

using testing::ElementsAre;

class Mpeg4Tools : public testing::Test {
 protected:
  ~Mpeg4Tools() override { kmp4vtd_delete(decoder_); }

  void open(Data data) {
    data_ = std::move(data);
    kcmn_bsr_init(kmp4vtd_bsr(decoder_), data_.data(), std::ssize(data_), nullptr);
  }

  // The loop that a user of the tools writes.
  void expect_picture(decltype(kmp4vtd_vld_mb_dp)* read, const Picture& expected) {
    const Picture picture(expected.width(), expected.height());
    const int mb_width = expected.width() / 16;
    kmp4vtd_work& mb = *kmp4vtd_work_block(decoder_);
    // Counting goes on from the mb_no that the headers left. When a second stream reuses the
    // decoder, its headers must bring mb_no back to 0 or macroblocks would be missing.
    for (; mb.mb_no < mb_width * expected.height() / 16; ++mb.mb_no) {
      mb.mb_x = mb.mb_no % mb_width;
      mb.mb_y = mb.mb_no / mb_width;
      ASSERT_EQ(read(decoder_, &mb), 0);
      kmp4vt_dq_mb_h263(mb.coef, mb.quant, 1);
      kmp4vt_idct_mb(mb.coef, mb.cbp, mb.dc_only, 1);
      kmp4vtd_recon(decoder_, &mb);
    }
    const kpixc_frmbuf& frame = *kmp4vtd_get_frame(decoder_);
    for (int k = 0; k < 3; ++k) {
      // One copy per plane works only because the frame's rows follow each other without padding,
      // at the picture's own width.
      std::copy_n(frame.plane[k], picture.image.w[k] * picture.image.h[k], &picture.at(k, 0, 0));
    }
    EXPECT_THAT(picture, PlanesWithin(1, expected));
  }

  void* decoder_ = kmp4vtd_create(0, nullptr, nullptr);
  Data data_;
};

TEST_F(Mpeg4Tools, DecodeAVopStageByStage) {
  for (const auto& [name, read] : {std::pair{"mpeg4/packets.m4v", &kmp4vtd_vld_mb_ip_vop},
                                   std::pair{"mpeg4/partitioned.m4v", &kmp4vtd_vld_mb_dp}}) {
    open(read_file(media_path(name)));
    ASSERT_EQ(kmp4vtd_vld_head_vsos(decoder_), 0);
    ASSERT_EQ(kmp4vtd_vld_head_vso(decoder_), 0);
    ASSERT_EQ(kcmn_bsr_read(kmp4vtd_bsr(decoder_), 32), 0x100u);
    for (const auto header :
         {kmp4vtd_vld_head_vol, kmp4vtd_vld_head_ud, kmp4vtd_vld_head_gvop, kmp4vtd_vld_head_vop}) {
      ASSERT_EQ(header(decoder_), 0);
    }
    expect_picture(read, reference_picture(media_path(name)));
    EXPECT_EQ(kmp4vtd_vld_vop_tail(decoder_, 0), 0);
  }
}

TEST_F(Mpeg4Tools, DecodeAShortHeaderPicture) {
  const std::string path = media_path("h263/gobs.avi");
  open(video_packet(path));
  ASSERT_EQ(kmp4vtd_vld_head_svh(decoder_), 0);
  expect_picture(kmp4vtd_vld_mb_svh, reference_picture(path));
  EXPECT_EQ(kmp4vtd_vld_vop_tail(decoder_, 1), 0);
}

TEST_F(Mpeg4Tools, APacketHeaderMovesTheMacroblock) {
  open(video_packet(media_path("h263/gobs.avi")));
  ASSERT_EQ(kmp4vtd_vld_head_svh(decoder_), 0);
  const kpixc_frmbuf& frame = *kmp4vtd_get_frame(decoder_);
  ASSERT_EQ(frame.width * frame.height, 352 * 288);
  // After a stuffing byte come 16 zeros and a 1, the marker of 17 bits that the next call is told
  // about, then macroblock 25 in nine bits and quantiser 5. A row has 352 / 16 = 22 macroblocks,
  // so 25 is column 3 of row 1.
  open(bits("01111111 00000000 00000000 1 000011001 00101 0"));
  ASSERT_EQ(kmp4vtd_vld_head_vp(decoder_, 17, 0), 0);
  const kmp4vtd_work& mb = *kmp4vtd_work_block(decoder_);
  EXPECT_THAT((std::array<int, 3>{mb.mb_no, mb.mb_x, mb.mb_y}), ElementsAre(25, 3, 1));
}

TEST_F(Mpeg4Tools, PredictFromListedLevels) {
  kmp4vtd_acdc acdc;
  ASSERT_EQ(kmp4vtd_acdc_create(&acdc, 2), 0);
  // Only Cb has levels: a DC and, at the third position, the first of its first column.
  kmp4vtd_work first = {.coef_val = {4, -7},
                        .coef_pos = {0, 2},
                        .coef_count = {0, 0, 0, 0, 2},
                        .dc_scaler_y = 8,
                        .dc_scaler_c = 8,
                        .quant = 3};
  kmp4vtd_acdc_mb_zz_intra(&acdc, &first, 1);
  // With no neighbour the DC prediction is 1024, which is 128 at scaler 8. Cb gets (128 + 4) * 8 =
  // 1056, and -7 lands in row 1 of its block, as a raster row has 16 entries.
  EXPECT_THAT((std::array{first.coef[0], first.coef[256], first.coef[272]}), ElementsAre(1024, 1056, -7));
  kmp4vtd_work second = {.dc_scaler_y = 12,
                         .dc_scaler_c = 9,
                         .mb_x = 1,
                         .quant = 6,
                         .nb_avail = KMP4VTD_LEFT,
                         .ac_pred_flag = 1};
  kmp4vtd_acdc_mb_zz_intra(&acdc, &second, 1);
  // The left DC is rescaled, 1056 / 9 = 117, and so is the left level: -7 * 3 / 6 = -3.5, rounded
  // away from zero to -4.
  EXPECT_THAT((std::array{second.coef[256], second.coef[272]}), ElementsAre(117 * 9, -4));

  // A new row predicts from the one above, a new picture from nothing.
  const auto predicted_cb = [&] {
    kmp4vtd_work empty = {.dc_scaler_y = 8, .dc_scaler_c = 8, .quant = 3};
    kmp4vtd_acdc_mb_zz_intra(&acdc, &empty, 0);
    return empty.coef[256];
  };
  kmp4vtd_acdc_mb_default(&acdc, 2);
  EXPECT_EQ(predicted_cb(), 1056);
  kmp4vtd_acdc_flush(&acdc, 2);
  EXPECT_EQ(predicted_cb(), 1024);
  kmp4vtd_acdc_delete(&acdc);

  std::fill_n(first.coef, 384, 0);
  kmp4vtd_acdc_mb_zz_intra_only(&first);
  EXPECT_THAT((std::array{first.coef[0], first.coef[256], first.coef[272]}), ElementsAre(0, 32, -7));
}

TEST_F(Mpeg4Tools, DequantiseAsPlainArithmeticDoes) {
  using Raster = std::array<int16_t, 384>;
  const uint8_t dc_only[6] = {};
  std::mt19937 random(1);
  for (int round = 0; round < 400; ++round) {
    const int quant = 1 + round % 31, range = 4 << round % 15, intra = round % 2;
    uint16_t matrix[64];
    for (uint16_t& weight : matrix) weight = random() % 256;
    Raster mpeg, h263, plain_mpeg, plain_h263;
    for (int i = 0; i < 384; ++i) {
      const int level = mpeg[i] = h263[i] = static_cast<int16_t>(random() % range - range / 2);
      // at is the place in an 8x8 block: i = 281 is raster row 17, column 9, so row 1, column 1 of
      // Cr, and at is 9.
      const int sign = (level > 0) - (level < 0), size = std::abs(level), at = i / 16 % 8 * 8 + i % 8;
      // The magnitude is shifted before the sign goes back on, so negative levels round toward
      // zero too.
      const int weighted = quant * matrix[at] * (2 * size + !intra) >> 4;
      plain_mpeg[i] = at == 0 ? level : std::clamp(sign * weighted, -2048, 2047);
      // This form clips to 2047 on both sides, where the matrix form reaches -2048. An even
      // quantiser takes 1 off.
      plain_h263[i] =
          at == 0 && intra ? level : sign * std::min(2047, quant * (2 * size + 1) - (quant % 2 == 0));
    }
    kmp4vt_dq_mb_mpeg(mpeg.data(), quant, intra, dc_only, matrix);
    kmp4vt_dq_mb_h263(h263.data(), quant, intra);
    ASSERT_EQ(mpeg, plain_mpeg) << round;
    ASSERT_EQ(h263, plain_h263) << round;
  }
}

}  // namespace
}  // namespace kpix::test
