// A picture decoded step by step, as a user of the tools would.
#include "tests/vdec/h264/streams.hpp"
#include "vdec/h264/k264t.h"
#include "vdec/h264/k264td.h"
#include "vdec/h264/k264td_tools.h"

namespace kpix::test {
namespace {

using testing::ElementsAre;

// The decoder, the parts that begin fills and the stream's bytes live as long as the test, because
// the steps after begin are given no data and work on parts_ alone.
class H264Steps : public testing::Test {
 protected:
  ~H264Steps() override { k264td_delete(decoder_); }

  int begin(Data data) {
    data_ = std::move(data);
    // The result is -1 when the data holds no slice, and for a file with one picture it is the
    // file's size.
    return k264td_begin_slice(decoder_, data_.data(), static_cast<int>(data_.size()), &parts_);
  }

  k264td_handle* decoder_ = static_cast<k264td_handle*>(k264td_create(0, nullptr, nullptr));
  k264td_slice_parts parts_ = {};
  Data data_;
};

TEST_F(H264Steps, DrawTheReferencePicture) {
  for (const auto& [name, read, other] :
       {std::make_tuple("unfiltered", k264td_vld_mb, k264td_cabac_mb),
        std::make_tuple("unfiltered_cabac", k264td_cabac_mb, k264td_vld_mb)}) {
    const std::string path = media_path("h264/") + name + ".264";
    const Data file = read_file(path);
    ASSERT_EQ(begin(file), std::ssize(file));
    // The reader for the other kind of entropy coding has to refuse the slice, and without moving
    // on, since the loop below still starts at the first macroblock.
    EXPECT_EQ(other(decoder_, parts_.mb, nullptr), -1);
    // A picture of 176x144 has 11 * 9 = 99 macroblocks. Inside the body left runs from 98 to 0, so
    // a reader must answer 1 for 98 of them and 0 for the last.
    for (int left = 11 * 9; left-- > 0; k264td_fmo_next_mb(decoder_, parts_.mb)) {
      ASSERT_EQ(read(decoder_, parts_.mb, nullptr), left > 0);
      ASSERT_EQ(k264td_pred_intra(decoder_, parts_.mb), 0);
    }
    // However often a caller reads on behind the slice's end.
    for (int again = 0; again < 1000; ++again) ASSERT_EQ(read(decoder_, parts_.mb, nullptr), -1) << again;
    EXPECT_EQ(k264td_pred_intra(decoder_, parts_.mb), -1);

    Picture picture(176, 144);
    kpixcd_param param = {};
    ASSERT_EQ(kpixcd_rsz(&parts_.picture, &param, &picture.image, nullptr), 0);
    EXPECT_THAT(picture, SamePlanesAs(reference_picture(path))) << name;
  }
}

TEST_F(H264Steps, FindNeighboursAndReadAMacroblockInHalves) {
  // Parameter sets alone give -1, yet the decoder keeps them: the slice in the next call comes
  // without any.
  EXPECT_EQ(begin(stream(Sps{}, Pps{})), -1);
  ASSERT_GT(begin(Slice{.macroblocks = kPlainMb + kBrighterMb}), 0);
  ASSERT_EQ(k264td_vld_mb(decoder_, parts_.mb, nullptr), 1);
  ASSERT_EQ(k264td_pred_intra(decoder_, parts_.mb), 0);
  k264td_fmo_next_mb(decoder_, parts_.mb);

  k264td_vld_get_avail_mb(parts_.mb, parts_.mb_info, 2, 0);
  k264td_vld_get_avail_blk_i8x8(parts_.mb);
  const k264td_mb_summary found = k264td_describe_mb(parts_.mb);
  constexpr int kAllButRight = K264T_ABOVE | K264T_LEFT | K264T_ABOVE_LEFT;
  EXPECT_THAT((std::array{found.x, found.available}), ElementsAre(1, K264T_LEFT));
  // Blocks 0 and 1 lie at the picture's top edge. Block 2 finds block 1 above and to its right,
  // while block 3 would need the macroblock to the right, which is not decoded yet.
  EXPECT_THAT(Data(found.block_available, found.block_available + 4),
              ElementsAre(K264T_LEFT, K264T_LEFT, kAllButRight | K264T_ABOVE_RIGHT, kAllButRight));

  ASSERT_EQ(k264td_vld_mb_head(decoder_, parts_.mb), 1);
  ASSERT_EQ(k264td_vld_mb_coef(decoder_, parts_.mb), 0);
  ASSERT_EQ(k264td_pred_intra(decoder_, parts_.mb), 0);
  // Columns 15 and 16 are either side of the macroblock edge: 128 without neighbours, then 128
  // predicted from the left plus 4.
  EXPECT_THAT(Data(parts_.picture.plane[0] + 15, parts_.picture.plane[0] + 17), ElementsAre(128, 132));
}

// The steps' data is constant, so a slice is freed of its escapes in a copy.
TEST_F(H264Steps, TakeOutEmulationPreventionBytes) {
  const EscapedPcm pcm;
  ASSERT_GT(begin(pcm.data), 0);
  for (const int more : {1, 0}) {
    ASSERT_EQ(k264td_vld_mb(decoder_, parts_.mb, nullptr), more);
    ASSERT_EQ(k264td_pred_intra(decoder_, parts_.mb), 0);
    k264td_fmo_next_mb(decoder_, parts_.mb);
  }
  Picture picture(32, 16);
  kpixcd_param param = {};
  ASSERT_EQ(kpixcd_rsz(&parts_.picture, &param, &picture.image, nullptr), 0);
  EXPECT_THAT(picture, SamePlanesAs(pcm.picture));
  EXPECT_EQ(data_, pcm.data);
}

TEST(H264Tools, KeepACallersOwnRecords) {
  k264td_sps* list = nullptr;
  k264td_sps* older = k264td_sps_alloc(&list);
  k264td_sps_alloc(&list)->seq_parameter_set_id = 3;
  k264td_sps_free(&list, k264td_sps_get(list, 3));
  EXPECT_EQ(list, older);
  k264td_sps_free_all(&list);

  const Data data = hex("00 11 22 33");
  kcmn_bsr reader = {};
  kcmn_bsr_init(&reader, data.data(), 4, nullptr);
  // This leaves the reader inside the first byte, where arithmetic decoding cannot start. The rest
  // of 00 is dropped and 11 22 is taken, so 0x33 comes next.
  kcmn_bsr_skip(&reader, 3);
  k264td_cabac* cabac = k264td_cabac_alloc();
  k264td_cabac_set(&reader, cabac);
  k264td_cabac_state_init(cabac, 2, 26, 0);
  EXPECT_EQ(kcmn_bsr_read(&reader, 8), 0x33u);
  std::free(cabac);
}

}  // namespace
}  // namespace kpix::test
