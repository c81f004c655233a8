/*
 * Tests the parts of the H.263 decoder one by one: header readers, the reading of a macroblock,
 * intra prediction and the deblocking filters. Most inputs are bits written by hand in stream
 * order, and the readers share one bit reader, so each has to stop right behind its own header for
 * the next to succeed. The filters are checked against plain_filter, a sample-by-sample form of
 * the same arithmetic, on random planes from a fixed seed.
 */
#include <random>

#include "tests/support/files.hpp"
#include "tests/vdec/h263/streams.hpp"
#include "vdec/h263/k263td.h"
#include "vdec/h263/k263td_tools.h"

namespace kpix::test {
namespace {

using testing::ElementsAre;

TEST(H263Tools, HeaderReadersMoveTheCallersReader) {
  const Data data =
      bits(kStartCode + "00000 00000111 10 000 010 0 1 0 1 0 01001 0 1 10101010 0" + "00000" + kStartCode +
           "11000 10 00110" + kStartCode + "11001 00 00001" + kStartCode + "1 0010110 00011 1 01" + "101");
  kcmn_bsr bsr;
  kcmn_bsr_init(&bsr, data.data(), std::ssize(data), nullptr);
  k263td_pic_header header = {};
  ASSERT_EQ(k263td_vld_head_pic(&bsr, &header), 0);
  EXPECT_THAT((std::array<int, 5>{header.tr, header.width, header.mb_height, header.pquant, header.annex}),
              ElementsAre(7, 176, 9, 9, 5 | 25));
  k263td_gob_header gob;
  ASSERT_EQ(k263td_vld_head_gob(&bsr, &gob), 1);
  EXPECT_EQ(k263td_vld_head_gob(&bsr, &gob), -1);
  EXPECT_EQ(gob.gquant, 6);
  k263td_slice_header slice;
  ASSERT_EQ(k263td_vld_head_slice(&bsr, &header, 0, &slice), 1);
  // A picture of 176 x 144 has 99 macroblocks, so the address takes seven bits: 0010110 is 22.
  EXPECT_EQ(slice.mba, 22);
  // No start code comes next, so the reader must not move: the three bits read below are the last
  // of the data.
  EXPECT_EQ(k263td_vld_head_gob(&bsr, &gob), 0);
  EXPECT_EQ(kcmn_bsr_read(&bsr, 3), 0b101u);

  // The format 101 stands for 320 x 240 by itself, with no size bits behind it.
  const Data sorenson = bits(sorenson_header("101"));
  kcmn_bsr_init(&bsr, sorenson.data(), std::ssize(sorenson), nullptr);
  ASSERT_EQ(k263td_vld_head_pic_sorrenson(&bsr, &header), 0);
  EXPECT_THAT((std::array<int, 3>{header.width, header.height, header.pquant}), ElementsAre(320, 240, 5));
}

// A QCIF picture of the extended type: its coding type and the bits of Annexes N, R and S.
std::string extended_header(const std::string& type, const std::string& annexes_n_r_s) {
  // The 001 after the type says that the optional part is present, which holds the source format
  // and the annex bits.
  return kStartCode + "00000 00000000 10 000 111" + "001 010 0 000000 " + annexes_n_r_s + " 0 1000" + type +
         "00 0 0 01" + "0 00101 0";
}

// Annex S changes only inter blocks, and 16CIF is a size of H.263, Table 1.
TEST(H263Tools, PictureHeadersTakeTheToolsAndSizesOfAnIntraPicture) {
  // Rows that expect -1 leave out the size, which is compared only after a result of 0.
  const struct {
    const char* what;
    std::string header;
    int result, width, height;
  } cases[] = {
      {"16CIF", kStartCode + "00000 00000000 10 000 101 0 0000 00101 0 0", 0, 1408, 1152},
      {"source format 6 without an extended type", kStartCode + "00000 00000000 10 000 110 0 0000 00101 0 0",
       -1},
      {"Annex S, intra", extended_header("000", "001"), 0, 176, 144},
      {"Annex S, inter", extended_header("001", "001"), -1},
      {"inter", extended_header("001", "000"), 0, 176, 144},
      {"Annex N, intra", extended_header("000", "100"), -1},
      {"Annex R, intra", extended_header("000", "010"), -1},
  };
  for (const auto& c : cases) {
    const Data data = bits(c.header);
    kcmn_bsr bsr;
    kcmn_bsr_init(&bsr, data.data(), std::ssize(data), nullptr);
    k263td_pic_header header = {};
    EXPECT_EQ(k263td_vld_head_pic(&bsr, &header), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(header.width, c.width) << c.what;
      EXPECT_EQ(header.height, c.height) << c.what;
    }
  }
}

// An address of more than 11 bits has a marker behind it, so that it cannot make a start code.
TEST(H263Tools, SliceHeadersGuardLongAddresses) {
  // The address is that of the last macroblock: 11 x 9 - 1 = 98 in seven bits, and 80 x 45 - 1 =
  // 3599 in a field of 13, though 12 bits could hold it. The third row differs from the second
  // only in its marker, which is 0 and so makes the header invalid.
  const struct {
    int mb_width, mb_height;
    std::string fields;
    int gfid, mba;
  } cases[] = {
      {11, 9, "1 1100010 01010 1 10", 2, 98},
      {80, 45, "1 0111000001111 1 01010 1 10", 2, 3599},
      {80, 45, "1 0111000001111 0 01010 1 10", -1, 3599},
  };
  for (const auto& c : cases) {
    const Data data = bits(kStartCode + c.fields);
    kcmn_bsr bsr;
    kcmn_bsr_init(&bsr, data.data(), std::ssize(data), nullptr);
    const k263td_pic_header header = {.mb_width = static_cast<uint8_t>(c.mb_width),
                                      .mb_height = static_cast<uint8_t>(c.mb_height),
                                      .src_format = 6};
    k263td_slice_header slice = {};
    EXPECT_EQ(k263td_vld_head_slice(&bsr, &header, 0, &slice), c.gfid) << c.fields;
    if (c.gfid >= 0) {
      EXPECT_EQ(slice.mba, c.mba);
      EXPECT_EQ(slice.squant, 10);
    }
  }
}

TEST(H263Tools, ReadsAMacroblockOfThePictureBegun) {
  void* decoder = k263td_create(0, nullptr, nullptr);
  const Data begun = bits(sorenson_header("000 00100000 00010000") + kGreyMacroblock);
  kpixcd_bs_info info;
  ASSERT_EQ(k263td_bs(decoder, begun.data(), std::ssize(begun), nullptr, &info), 0);
  // The picture is two macroblocks wide and has only its first, so it stays open and the decoder
  // can take the second one below.
  EXPECT_THAT((std::array{info.complete, info.width, info.consumed}), ElementsAre(0, 32, std::ssize(begun)));

  // The quantiser goes from 5 to 3; then levels of -64 and 1023 in the two escapes.
  const Data data = bits("0001 00010 01 00000010 0000011 0 0 000000 1000000 0000011 1 1 000000 01111111111" +
                         kFiveGreyBlocks);
  // Replaces the data under the decoder's own reader, while the begun picture and its quantiser of
  // 5 stay.
  kcmn_bsr_init(k263td_bsr(decoder), data.data(), std::ssize(data), nullptr);
  k263td_work work = {.mb_no = 1, .mb_x = 1};
  ASSERT_EQ(k263td_vld_mb(decoder, &work), 0);
  // INTRADC 2 gives 2 x 8 = 16. At quantiser 3, a level of -64 gives -3 x (2 x 64 + 1) = -387, and
  // 1023 gives 6141, which is clipped to 2047. Luma rows are 16 coefficients apart, so the third
  // in zigzag order, at the start of row 1, has index 16.
  EXPECT_THAT((std::array{work.coef[0], work.coef[1], work.coef[16]}), ElementsAre(16, -387, 2047));
  EXPECT_EQ(work.nb_avail, K263TD_LEFT | K263TD_LAST_COLUMN);
  k263t_idct_mb(work.coef, 1, work.cbp, work.dc_only);
  // The last sample of the last chroma block, which has only a grey INTRADC.
  EXPECT_EQ(work.coef[383], 128);
  // Set after the transform, so that reconstruction has a sample to clip. Column 15 of the second
  // macroblock is column 16 + 15 = 31 of the picture, and 300 becomes 255.
  work.coef[15] = 300;
  k263td_recon(decoder, &work);
  EXPECT_EQ(k263td_get_frame(decoder)->plane[0][31], 255);
  k263td_delete(decoder);
}

TEST(H263Tools, PredictsByEachMode) {
  int16_t row[32], left[32];
  k263td_aic_clear(row, left, 1);
  k263td_work work = {.coef = {100}};
  k263td_aic(&work, row, left, K263TD_AIC_DC, 0);
  // The first block is 100 + 1024 = 1124, made odd as 1125, and the luma blocks after it, with no
  // difference of their own, take that value over. Chroma has only the default, 1024, which
  // becomes 1025.
  EXPECT_THAT((std::array{work.coef[0], work.coef[8], work.coef[136], work.coef[256]}),
              ElementsAre(1125, 1125, 1125, 1025));
  // A null row is left alone, so `row` still holds what prediction stored for the macroblocks
  // below, while `left` returns to 1024.
  k263td_aic_default(nullptr, left);
  EXPECT_THAT((std::array{row[0], left[0]}), ElementsAre(1125, 1024));

  int16_t block[128] = {-50, 2000}, above[8] = {10, 100, -7}, beside[8] = {600, 9};
  k263td_aic_pred(block, above, beside, K263TD_AIC_VERTICAL, 3);
  // Prediction also stores the new first row for the next block: -50 + 10 is raised to 0, 2000 +
  // 100 is clipped to 2047, and 0 - 7 stays -7.
  EXPECT_THAT(above, ElementsAre(0, 2047, -7, 0, 0, 0, 0, 0));
  // The call before has overwritten `beside` with the block's first column, so the inputs are set
  // again.
  beside[0] = 600, beside[2] = 9;
  k263td_aic_pred(block, above, beside, K263TD_AIC_HORIZONTAL, 3);
  // 0 + 600 is made odd, and row 2 of the first column, at 2 x 16, gets the 9.
  EXPECT_THAT((std::array{block[0], block[32]}), ElementsAre(601, 9));
}

// Filters the four samples across one edge, which lies between `b` and `c`; `step` is the distance
// from one to the next.
void plain_filter(uint8_t* at, int step, int strength) {
  const int a = at[-2 * step], b = at[-step], c = at[0], d = at[step];
  const int delta = (a - 4 * b + 4 * c - d) >> 3;
  // The correction grows with the difference up to `strength`, then falls to nothing at twice
  // that, so real edges in the picture stay sharp. At strength 4, a difference of 3 gives 3, 6
  // gives 2 and 8 gives 0.
  const int size = std::max(0, std::abs(delta) - std::max(0, 2 * (std::abs(delta) - strength)));
  const int inner = delta < 0 ? -size : size, outer = std::clamp((a - d) >> 2, -size / 2, size / 2);
  // The outer samples need no clamp, since `outer` moves them towards each other and never past.
  at[-2 * step] = a - outer;
  at[-step] = std::clamp(b + inner, 0, 255);
  at[0] = std::clamp(c - inner, 0, 255);
  at[step] = d + outer;
}

TEST(H263Tools, FiltersAsPlainArithmeticDoes) {
  // Two samples lie before the first edge and 16 from it on, so the plane ends exactly where luma
  // filtering does.
  constexpr int kStride = 18, kOrigin = 2 * kStride + 2;
  std::mt19937 random(1);
  for (int round = 0; round < 2000; ++round) {
    const bool luma = round & 1, horizontal = round & 2;
    // A narrow range gives small steps that get smoothed, a wide one gives steps too large to
    // filter and samples at 0 and 255.
    const int strengths[] = {round % 13, round % 11}, range = 8 << random() % 7, base = random() % 256;
    Data plane(kStride * kStride);
    for (uint8_t& sample : plane) sample = std::clamp<int>(base + random() % range - range / 2, 0, 255);
    Data expected = plane;
    const int across = horizontal ? kStride : 1, along = horizontal ? 1 : kStride;
    // Luma has two edges, eight samples apart, and chroma one. The first strength belongs to the
    // first edge and goes into the low byte of the argument below.
    for (int edge = 0; edge <= luma; ++edge) {
      for (int i = 0; i < (luma ? 16 : 8); ++i) {
        plain_filter(&expected[kOrigin + 8 * edge * across + i * along], across, strengths[edge]);
      }
    }
    (horizontal ? k263t_filt_hor : k263t_filt_ver)(&plane[kOrigin], strengths[0] | strengths[1] << 8, kStride,
                                                   luma);
    // Compares the whole plane, so samples that no edge reaches must be unchanged.
    ASSERT_EQ(plane, expected) << round;
  }
}

}  // namespace
}  // namespace kpix::test
