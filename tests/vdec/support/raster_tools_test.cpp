// The block kernels that three decoders export under names of their own.
#include "tests/support/files.hpp"
#include "vdec/h263/k263td_tools.h"
#include "vdec/mpeg4/kmp4vtd_tools.h"
#include "vdec/realvideo/krvxxt.h"

namespace kpix::test {
namespace {

using testing::Each;
using Raster = std::array<int16_t, 384>;

// A DC of 80 becomes (80 + 4) >> 3 = 10 in all 64 samples. The raster has rows of 16, so the first
// block is the left half of the first eight rows, and the rest must stay zero. The two mset
// kernels are handed the 10 itself and have to overwrite the 80.
TEST(RasterTools, TurnADcIntoAFlatBlock) {
  using Transform = void (*)(int16_t*);
  for (const Transform transform : std::initializer_list<Transform>{
           k263t_idct_blk_in_mb, kmp4vt_idct_blk_in_mb, kmp4vt_idct_blk_in_mb_dc_only, krv_idct_blk_in_mb,
           [](int16_t* block) { k263t_idct_mset_blk_in_mb(block, 10); },
           [](int16_t* block) { krv_idct_mset_blk_in_mb(block, 10); },
           [](int16_t* raster) { krv_idct_mb(raster, 0, 32, nullptr); }}) {
    Raster raster = {80};
    transform(raster.data());
    for (int i = 0; i < 384; ++i) ASSERT_EQ(raster[i], i < 128 && i % 16 < 8 ? 10 : 0) << i;
  }
}

TEST(RasterTools, SaturateIntoSamples) {
  Raster raster;
  // The values run from -20 to 1129, so both ends of the clamp are met: indices 0 to 6 are
  // negative and those from 92 on exceed 255.
  for (int i = 0; i < 384; ++i) raster[i] = static_cast<int16_t>(3 * i - 20);
  for (const auto& [store, size] :
       {std::pair(&k263t_recon_mb_cpy16x16_coef, 16), std::pair(&k263t_recon_mb_cpy8x8_coef, 8),
        std::pair(&kmp4vt_recon_mb_cpy16x16_coef, 16), std::pair(&kmp4vt_recon_mb_cpy8x8_coef, 8),
        std::pair(&krv_recon_mb_cpy16x16_coef, 16), std::pair(&krv_recon_mb_cpy8x8_coef, 8)}) {
    Data samples(size * size);
    store(raster.data(), size, samples.data());
    for (int i = 0; i < size * size; ++i) {
      ASSERT_EQ(samples[i], std::clamp<int>(raster[i / size * 16 + i % size], 0, 255)) << i;
    }
  }

  const Data prediction(128, 100);
  Data samples(64);
  krv_recon_mb_cpy8x8_pred(prediction.data(), 8, samples.data());
  EXPECT_THAT(samples, Each(100));
  // The raster is read in rows of 16 and the samples in rows of 8. Sample 0 is 100 - 20 = 80,
  // sample 8 takes raster[16] = 28 and gives 128, and sample 63 takes raster[119] = 337 and
  // saturates.
  krv_recon_mb_add8x8(raster.data(), prediction.data(), 8, samples.data());
  EXPECT_THAT((Data{samples[0], samples[8], samples[63]}), testing::ElementsAre(80, 128, 255));
}

// Quantiser 31 stands for strength 12, at which a step of 16 becomes a ramp (H.263, J.3).
TEST(RasterTools, FilterByQuantiser) {
  // The second value is the step across the edge: 16 for an edge between rows, 1 for one between
  // columns. With 100, 100, 116, 116 the inner change is (100 - 400 + 464 - 116) / 8 = 6, giving
  // 106 and 110. The outer change, (100 - 116) / 4 = -4, is held to half the inner one, 3, giving
  // 103 and 113.
  for (const auto& [filter, across] : {std::pair(&krv_filt_hor, 16), std::pair(&krv_filt_ver, 1)}) {
    Data samples(16 * 16);
    for (int i = 0; i < 256; ++i) samples[i] = i / across % 16 < 8 ? 100 : 116;
    const uint8_t quantiser = 31;
    filter(&samples[8 * across], &quantiser, 16, 0);
    EXPECT_EQ((Data{samples[6 * across], samples[7 * across], samples[8 * across], samples[9 * across]}),
              (Data{103, 106, 110, 113}));
  }
}

}  // namespace
}  // namespace kpix::test
