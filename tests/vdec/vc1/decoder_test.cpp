// Whole pictures. No encoder at hand writes VC-1, so the streams are committed: random but valid syntax,
// with the checksums of ffmpeg's decode.
#include <cstring>

#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "vdec/vc1/kvc1td_tools.h"

namespace kpix::test {
namespace {

MediaFile open_vector(const std::string& name) {
  return MediaFile(fixture_path("vdec/vc1/vectors/" + name + ".wmv"));
}

int result_of(const Data& frame) { return decode_frame(KPIX_CODEC_VC1, frame, 64, 48).result; }

// The start code and the type take four bytes, so the body begins at offset 4 from what find_unit
// returns. The body goes in as it is, with no emulation prevention added.
Data unit(int type, const Data& body) { return hex("00 00 01") + le(1, type) + body; }

// The offset of the first unit of a type.
ptrdiff_t find_unit(const Data& stream, int type) {
  // For a type that does not occur this is the size of the stream, so a caller that indexes from
  // it needs the unit to be there.
  const Data code = unit(type, {});
  return std::search(stream.begin(), stream.end(), code.begin(), code.end()) - stream.begin();
}

// Bits are flipped, not set, so the outcome depends on what the vector holds at that byte. The
// data is taken by value and the caller's copy stays as it was.
Data with_bits(Data data, size_t at, int flipped) {
  data[at] ^= flipped;
  return data;
}

TEST(Vc1, VectorsGiveTheirChecksums) {
  const char* const vectors[][2] = {
      {"main_overlap_loop", "605499691913dcef488cb9c378194330"},
      {"main_range_reduced", "7e8cf8db1823716caf05634e6d47fc6b"},
      {"adv_norm6_diff2", "7c541374e5adea3317b33125b6f926eb"},
      {"adv_diff6_norm2", "75850a6274b969bf757c2dc4ea1fc4bb"},
      {"adv_rowskip_colskip", "f8f2c63d0939765055c18415e7cbcd15"},
      {"adv_raw_mquant", "5878b7537328019984aac82145ae0ac9"},
      {"adv_slices", "cbb1749add27351ac28a16ab921bbb14"},
      {"adv_entry_size", "60c8484575fe025a5470a36c341b8211"},
  };
  for (const auto& [name, checksum] : vectors) {
    EXPECT_EQ(md5(open_vector(name).extract().picture.bytes()), checksum) << name;
  }
}

TEST(Vc1, EveryKeyFrameOfRealFilesMatchesTheReferenceDecoder) {
  KPIX_NEEDS_CORPUS();
  auto names = corpus_files("asf");
  names.push_back("mp4/vc1-wmapro.ismv");
  int frames = 0;
  for (const std::string& name : names) {
    MediaFile file(corpus_path(name));
    const int codec = file.details.vid[0].codec_id;
    if ((codec != KPIX_CODEC_VC1 && codec != KPIX_CODEC_VC1_ADVANCED) || file.details.protection) continue;
    Data ours;
    // The loop ends at the first result other than KPIX_OK, whether that is the end of the file or
    // an error. An error halfway leaves fewer bytes than the reference has, so the comparison
    // below catches it.
    for (Thumbnail next; (next = file.extract(KPIX_TIME_NEXT_KEY_FRAME)).result == KPIX_OK; ++frames) {
      ours = std::move(ours) + next.picture.bytes();
    }
    // Both skip options limit ffmpeg to key frames, and passthrough keeps it from repeating or
    // dropping pictures to suit a frame rate.
    const Data reference =
        output_of("ffmpeg -v quiet -discard nokey -skip_frame nokey -i " + quoted(corpus_path(name)) +
                  " -map v:0 -vsync passthrough -f rawvideo -");
    EXPECT_TRUE(ours == reference) << name << ": " << ours.size() << " bytes against " << reference.size();
  }
  // Without this the test would pass when no file in the corpus qualified.
  EXPECT_GT(frames, 0);
}

TEST(Vc1, SimpleAndMainProfileRefusals) {
  const Data good = open_vector("main_overlap_loop").key_frame().data;
  // The sequence layer takes 36 bytes and the frame's own header 8 more, so the picture data
  // starts at byte 44.
  const Data layer(good.begin(), good.begin() + 36);
  const auto picture = [&](const char* struct_c, const char* header) {
    Data frame = layer + le(8, 8) + bits(header) + Data(8);
    // The four bytes of struct_c start at offset 8, with the profile in the top four bits of the
    // first.
    std::ranges::copy(hex(struct_c), frame.begin() + 8);
    return frame;
  };
  // The vector's profile is 4, so flipping 0xC0 in byte 8 gives 8 and flipping 0x80 gives 12. Byte
  // 17 is the second byte of the little-endian width: 70 becomes 70 + 0x0F00 = 3910, and 3910 / 16
  // rounds up to 245.
  const std::pair<Data, int> cases[] = {
      {with_bits(good, 8, 0xC0), KPIXCD_ERR_ARG},           // complex profile
      {with_bits(good, 8, 0x80), KPIXCD_ERR_UNSUPPORTED},   // profile 12
      {with_bits(good, 11, 0x01), KPIXCD_ERR_UNSUPPORTED},  // pre-standard
      {with_bits(good, 17, 0x0F), KPIXCD_ERR_NOMEM},        // 245 macroblocks wide
      {with_bits(good, 3, 0x01), KPIXCD_ERR_NO_PICTURE},
      {layer, KPIXCD_ERR_NO_PICTURE},
      {picture("40 01 00 01", "00 1"), KPIXCD_ERR_DECODE},                        // a P picture
      {picture("40 01 00 01", "00 0 0000000 00000"), KPIXCD_ERR_DECODE},          // PQINDEX 0
      {picture("40 03 00 01", "00 0 0000000 01010 01"), KPIXCD_ERR_UNSUPPORTED},  // half the width
  };
  for (const auto& row : cases) EXPECT_EQ(result_of(row.first), row.second) << &row - cases;
  const kpixcd_result info = decode_frame(KPIX_CODEC_VC1, good, 70, 52).info;
  // The size reported is that of the picture, not the 80x64 of its whole macroblocks.
  EXPECT_EQ(std::pair(info.decoded_width, info.decoded_height), std::pair(70, 52));
}

TEST(Vc1, AdvancedProfileRefusals) {
  const Data good = open_vector("adv_slices").key_frame().data;
  const auto part = [&](ptrdiff_t from, ptrdiff_t to) {
    return Data(good.begin() + from, good.begin() + to);
  };
  // The units follow one another as sequence header, entry point, frame and slices, so part(0,
  // entry) is the sequence header alone and part(slice, end) is the first slice with all that
  // follows.
  const ptrdiff_t entry = find_unit(good, 0x0E), frame = find_unit(good, 0x0D), slice = find_unit(good, 0x0B),
                  end = std::ssize(good);
  // One macroblock, whose quantiser is the picture's, another for the picture's edges (PQDIFF), or its own
  // (MQDIFF, then ABSMQ when MQDIFF is 7).
  const auto with_quantiser = [](const std::string& pquant, const std::string& dquant,
                                 const std::string& own) {
    // Sizes are coded in twelve bits as half the size less one, so 000000000111 means (7 + 1) * 2
    // = 16. The single macroblock touches all four edges of the picture, so a quantiser for the
    // edges applies to it.
    return unit(0x0F, bits("11 011 01 111 11111 0 000000000111 000000000111 0 0 0 0 1 0 0 0 1")) +
           unit(0x0E, bits("0 1 0 0 0 0 0 01 0 0 11 0 0 0 1")) +
           unit(0x0D,
                bits("110 0 " + pquant + " 0 0000 0 0 0 " + dquant + " 1 0 " + own + "1 1 1 1 00 00 1"));
  };
  // A quantiser has to end up between 1 and 31. MQDIFF 110 adds 6, so 25 gives 31 and passes while
  // 31 gives 37; PQDIFF 110 adds 6 + 1, so 24 is the highest base that passes. ABSMQ replaces the
  // value, and there 0 is refused. Flipping the low bit of the frame's type turns 0x0D into 0x0C,
  // a field. User data between the frame and its slices is passed over.
  const std::pair<Data, int> cases[] = {
      {with_bits(good, 4, 0x40), KPIXCD_ERR_DECODE},       // another profile
      {with_bits(good, 9, 0x40), KPIXCD_ERR_UNSUPPORTED},  // interlace
      {with_bits(good, 6, 0x80), KPIXCD_ERR_NOMEM},        // too wide
      {part(0, entry) + unit(0x0E, bits("0100000 00 0 0 00 1 011111111111 000000000001 00 1")) +
           part(frame, end),
       KPIXCD_ERR_DECODE},                                        // a coded size above the maximum
      {with_bits(good, frame + 4, 0x80), KPIXCD_ERR_NO_PICTURE},  // a P picture
      {with_bits(good, frame + 3, 0x01), KPIXCD_ERR_DECODE},      // a field
      {part(0, frame), KPIXCD_ERR_DECODE},
      {part(0, frame) + part(slice, end), KPIXCD_ERR_DECODE},
      {part(0, slice), KPIXCD_ERR_DECODE},
      {part(0, slice) + unit(0x1B, text("user data")) + part(slice, end), KPIXCD_OK},
      {with_quantiser("01010", "1 11 0", "111 00101"), KPIXCD_OK},
      {with_quantiser("01010", "1 11 0", "111 00000"), KPIXCD_ERR_DECODE},
      {with_quantiser("11001", "1 11 0", "110"), KPIXCD_OK},          // 25 + 6
      {with_quantiser("11111", "1 11 0", "110"), KPIXCD_ERR_DECODE},  // 31 + 6
      {with_quantiser("11000", "1 00 110", ""), KPIXCD_OK},           // 24 + 6 + 1
      {with_quantiser("11111", "1 00 110", ""), KPIXCD_ERR_DECODE},
      {with_quantiser("11111", "0", ""), KPIXCD_OK},  // the picture's own
  };
  for (const auto& row : cases) EXPECT_EQ(result_of(row.first), row.second) << &row - cases;
}

TEST(Vc1, OnlyTheFrameUnitPassesTheLoopFilter) {
  const Data plain = open_vector("adv_slices").key_frame().data;
  const auto decode = [](const Data& data) {
    return decode_frame(KPIX_CODEC_VC1_ADVANCED, data, 64, 80).picture.bytes();
  };
  // Bit 3 in the first byte of the entry point's body switches the loop filter.
  const Data before = decode(plain), after = decode(with_bits(plain, find_unit(plain, 0x0E) + 4, 0x08));
  const ptrdiff_t slice = find_unit(plain, 0x0B);
  // A slice begins with the nine-bit number of its first macroblock row, eight bits in one byte
  // and one in the next. Times 16 lines of 64 samples, row 2 would start at sample 2048.
  const int first_sample = (plain[slice + 4] << 1 | plain[slice + 5] >> 7) * 16 * 64;
  EXPECT_NE(before, after);
  // The comparison stops at 80 * 64, the end of luma. From the first slice on the filter flag must
  // make no difference, although the pictures differ above it.
  EXPECT_TRUE(std::equal(&before[first_sample], &before[80 * 64], &after[first_sample]));
}

// One decoder takes all three streams in turn, so anything kept from an earlier size or setting
// would spoil a later picture. The expected pictures come from extract(), apart from this
// instance.
TEST(Vc1, AnInstanceFollowsAChangeOfSize) {
  void* decoder = kvc1td_create(0, nullptr, nullptr);
  for (const char* name : {"adv_entry_size", "adv_diff6_norm2", "adv_slices"}) {
    MediaFile file = open_vector(name);
    Data data = file.key_frame().data;
    const Picture expected = file.extract().picture;
    Picture picture(expected.width(), expected.height());
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {expected.width(), expected.height()};
    EXPECT_EQ(kvc1td_decode(decoder, &frame, &param, &picture.image, nullptr), KPIXCD_OK);
    EXPECT_THAT(picture, SamePlanesAs(expected)) << name;
  }
  kvc1td_delete(decoder);
}

TEST(Vc1, TheExportedStagesDrawTheSamePicture) {
  MediaFile file = open_vector("main_overlap_loop");
  Data data = file.key_frame().data;
  const Picture expected = file.extract().picture;
  void* decoder = kvc1td_create(0, nullptr, nullptr);
  EXPECT_EQ(kvc1td_vld_plh(decoder), -1);
  const kpix_frame layer = {.data = data.data(), .size = 36};
  kpixcd_param param = {};
  // The 36 bytes hold no picture, but the decoder keeps the sequence settings from them. The
  // stages below rely on that, as they are given picture data alone.
  EXPECT_EQ(kvc1td_decode(decoder, &layer, &param, nullptr, nullptr), KPIXCD_ERR_NO_PICTURE);
  for (const bool by_macroblock : {true, false}) {
    // Setting the unit and reading its header again starts the picture over for the second turn.
    EXPECT_EQ(kvc1td_set_unit(decoder, &data[44], static_cast<int>(data.size()) - 44), 0);
    ASSERT_EQ(kvc1td_vld_plh(decoder), 0);
    // Macroblocks are read until the reader returns something other than 0. The overlap stage
    // comes last, as it smooths what the transform left and writes the result over the
    // reconstructed samples.
    while (by_macroblock && kvc1td_vld_mb(decoder, nullptr) == 0) {
      for (const auto stage : {kvc1td_itrans_mb, kvc1td_recon_mb, kvc1td_oltrans_mb}) stage(decoder, nullptr);
    }
    // After the loop above no macroblock is left, hence -1. On the second turn this one call
    // decodes the whole picture.
    EXPECT_EQ(kvc1td_dec_frm(decoder, nullptr), by_macroblock ? -1 : 0);
    // Neither way of decoding applies the loop filter, so it runs here in both turns, once the
    // last macroblock is done.
    kvc1td_df(decoder, nullptr);
    const kpixc_frmbuf* frame = kvc1td_get_frame(decoder);
    for (int y = 0; y < 52; ++y) {
      EXPECT_EQ(std::memcmp(frame->plane[0] + y * frame->luma_stride, &expected.at(0, 0, y), 70), 0) << y;
    }
  }
  kvc1td_delete(decoder);
}

TEST(Vc1, TheExportedStagesReadAnAdvancedProfileStream) {
  MediaFile file = open_vector("adv_raw_mquant");
  const Data data = file.key_frame().data;
  const Picture expected = file.extract().picture;
  void* decoder = kvc1td_create(0, nullptr, nullptr);
  // The headers have to be read in this order, as each is interpreted by the ones before it. A
  // unit is handed over from just after its four-byte start code to the end of the stream.
  for (const auto& [type, read] : {std::pair(0x0F, &kvc1td_vld_slh), std::pair(0x0E, &kvc1td_vld_elh),
                                   std::pair(0x0D, &kvc1td_vld_plh_ap)}) {
    const ptrdiff_t body = find_unit(data, type) + 4;
    ASSERT_EQ(kvc1td_set_unit(decoder, &data[body], static_cast<int>(std::ssize(data) - body)), 0);
    ASSERT_EQ(read(decoder), 0) << type;
  }
  while (kvc1td_vld_mb(decoder, nullptr) == 0) {
    for (const auto stage : {kvc1td_itrans_mb, kvc1td_recon_mb, kvc1td_oltrans_mb_ap}) {
      stage(decoder, nullptr);
    }
  }
  // Here the caller decides on the loop filter, from the same entry point bit that the slice test
  // flips.
  if (const bool loop_filter = data[find_unit(data, 0x0E) + 4] & 8; loop_filter) kvc1td_df(decoder, nullptr);
  const kpixc_frmbuf* frame = kvc1td_get_frame(decoder);
  for (int y = 0; y < expected.height(); ++y) {
    EXPECT_EQ(std::memcmp(frame->plane[0] + y * frame->luma_stride, &expected.at(0, 0, y), expected.width()),
              0);
  }
  kvc1td_delete(decoder);
}

// An allocation can fail in creation, which returns null and reports through result, or in
// decoding, which returns the error; both must say KPIXCD_ERR_NOMEM. In the first case
// kvc1td_delete is called with null.
TEST(Vc1, ReportsEachFailingAllocation) {
  Data data = open_vector("adv_norm6_diff2").key_frame().data;
  fail_each_allocation([&](const FailingAllocation& failure) {
    int result = 0;
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {};
    void* decoder = kvc1td_create(0, &result, nullptr);
    if (decoder) result = kvc1td_decode(decoder, &frame, &param, nullptr, nullptr);
    kvc1td_delete(decoder);
    EXPECT_EQ(result, failure.happened() ? KPIXCD_ERR_NOMEM : KPIXCD_OK);
  });
}

}  // namespace
}  // namespace kpix::test
