/*
 * Feeds H.264 streams to the decoder and checks its result codes and pictures. The streams are
 * media files with a reference picture, corpus files, and short streams built in the test from
 * parameter sets, slices and macroblocks. Single frames go through decode(), and expect_picture()
 * compares the planes as well. Tests that need state to last over several calls, or look at fields
 * the decoder writes back, hold a Decoder, which owns one instance and the bytes it works on.
 */
#include <random>

#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "tests/vdec/h264/streams.hpp"
#include "vdec/h264/k264td.h"

namespace kpix::test {
namespace {

using testing::ElementsAre;

Data clip(const std::string& name) { return read_file(media_path("h264/" + name + ".264")); }
Picture reference(const std::string& name) { return reference_picture(media_path("h264/" + name + ".264")); }

Decoded decode(const Data& data, int width = 32, int height = 16) {
  return decode_frame(KPIX_CODEC_H264, data, width, height);
}

// A failed ASSERT leaves this helper and not the test that called it, so a loop over names goes on
// to the next file.
void expect_picture(const Data& data, const Picture& expected) {
  const Decoded decoded = decode(data, expected.width(), expected.height());
  ASSERT_EQ(decoded.result, 0);
  EXPECT_THAT(decoded.picture, SamePlanesAs(expected));
}

// One instance, for several calls.
struct Decoder {
  // Variant 0 is given units behind start codes and variant 1 units behind 4-byte lengths, as
  // ReadsUnitsBehindLengths does. The instance lives as long as the struct, so parameter sets sent
  // in one call still hold in the next.
  explicit Decoder(int variant = 0) : instance(k264td_create(variant, nullptr, nullptr)) {}
  ~Decoder() { k264td_delete(instance); }

  // The data moves into a member first, because the frame holds a bare pointer and the decoder may
  // rewrite the bytes in place. Without `out` the decoder gets a null image, and the caller has
  // the result and `info` to look at.
  int decode(Data data, Picture* out = nullptr) {
    input = std::move(data);
    const kpix_frame frame = {.data = input.data(), .size = std::ssize(input)};
    return k264td_decode(instance, &frame, &param, out ? &out->image : nullptr, &info);
  }

  void* instance;
  Data input;
  kpixcd_param param = {};
  kpixcd_result info = {};
};

TEST(H264, MatchesTheReferenceDecoder) {
  for (const char* name :
       {"cabac", "cavlc", "cabac_large_levels", "cavlc_large_levels", "cabac_coarse", "cavlc_coarse",
        "cabac_pcm", "cavlc_pcm", "cabac_slices", "cavlc_slices", "baseline", "unfiltered", "default_lists",
        "own_lists", "many_slices", "narrow", "buffered", "cropped"}) {
    SCOPED_TRACE(name);
    expect_picture(clip(name), reference(name));
  }
}

TEST(H264, GivesTheThumbnailOfAnMp4File) {
  const std::string path = media_path("h264/movie.mp4");
  const Thumbnail thumbnail = MediaFile(path).extract();
  ASSERT_EQ(thumbnail.result, 0);
  EXPECT_THAT(thumbnail.picture, SamePlanesAs(reference_picture(path)));
}

TEST(H264, MatchesTheReferenceDecoderOnRealStreams) {
  KPIX_NEEDS_CORPUS();
  for (const std::string name : {"BA1_FT_C", "CI_MW_D", "CVPCMNL1_SVA_C", "Freh1_B", "HCAFR1_HHI",
                                 "QCIF_2P_I_allIPCM", "SVA_BA1_B", "SVA_FM1_E", "SVA_NL1_B", "flat_10slices",
                                 "jm_1080p_allslice", "test_qcif_cabac", "test_scalinglist_jm"}) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path("streams/" + name + ".264");
    expect_picture(read_file(path), reference_picture(path));
  }
}

// Progressive 4:2:0 files whose first picture ffmpeg decodes, in each container.
TEST(H264, GivesTheThumbnailsOfRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const char* name :
       {"avi/h264_aac.avi", "flv/h264_aac.flv", "flv/h264_key_frame_index.flv", "malformed/brokensps.flv",
        "malformed/sample_missing_stsd.mp4", "matroska/h264_10min.mkv", "matroska/h264_ac3.mkv",
        "matroska/h264_many_subtitles.mkv", "matroska/h264_vorbis_attachments.mkv",
        "mp4/dash_multiple_segments.mp4", "mp4/h264_3elist_1ctts.mov", "mp4/h264_bbb_prog_10s.mp4",
        "mp4/h264_ilst_cover.mp4", "mp4/sample_2_byte_NAL_length.mp4", "mp4/sample_fragmented.mp4",
        "mp4/sample_fragmented_seekable.mp4", "mp4/sample_partially_fragmented.mp4",
        "mp4/timecode-short-h264-baseline.mp4", "mp4/video_rotation_90.mp4"}) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    const Thumbnail thumbnail = MediaFile(path).extract();
    ASSERT_EQ(thumbnail.result, 0);
    EXPECT_THAT(thumbnail.picture, SamePlanesAs(reference_picture(path)));
  }
}

TEST(H264, DecodesRealSliceGroups) {
  KPIX_NEEDS_CORPUS();
  for (const std::string name : {"boxout", "dispersed", "explicit", "foreground", "interleaved"}) {
    const std::string base = corpus_path("streams/fmo_" + name);
    Data planes;
    int width = 0, height = 0;
    // Each plane is put in front of those before it, which leaves them as Y, Cb, Cr. Luma has to
    // come last: `width` and `height` are overwritten on each turn, and decode() below needs the
    // luma size.
    for (const char* plane : {"cr", "cb", "y"}) {
      const Data image = read_file(base + ".ref_" + plane + ".pgm");
      // The text has 14 characters, and its terminating zero counts as the 15th, in place of the
      // whitespace byte between the header and the samples. This holds for sizes of three digits.
      constexpr int kHeader = sizeof "P5 640 360 255";
      ASSERT_EQ(
          sscanf(std::string(image.begin(), image.begin() + kHeader).c_str(), "P5 %d %d", &width, &height),
          2);
      planes = Data(&image[kHeader], &image[kHeader] + width * height) + planes;
    }
    EXPECT_TRUE(decode(read_file(base + ".264"), width, height).picture.bytes() == planes) << name;
  }
}

TEST(H264, RefusesInterlaceAndOtherSampleFormats) {
  for (const char* name : {"interlaced", "fake_interlaced", "lossless", "yuv422p", "gray", "yuv444p"}) {
    EXPECT_EQ(decode(clip(name)).result, KPIXCD_ERR_DECODE) << name;
  }
}

TEST(H264, StretchesOneViewOfAPackedFrame) {
  for (const std::string name : {"side_by_side", "top_and_bottom"}) {
    Picture expected = reference(name);
    // A reference to the sizes of the planes, widths or heights. Halving them leaves the strides
    // alone, so rows of `expected` are still found in the full frame, and its first half is the
    // left or the upper view.
    auto& sides = name == "side_by_side" ? expected.image.w : expected.image.h;
    for (int32_t& side : sides) side /= 2;
    Picture view(expected.width(), expected.height());
    Decoder decoder;
    decoder.param.options = KPIX_PLACE_FIT;
    ASSERT_EQ(decoder.decode(clip(name), &view), 0);
    // The decoder writes to the options it was given, so the value is read back from the same
    // struct.
    EXPECT_EQ(decoder.param.options, 2);
    // Only luma is compared, and only over the width of the view, since what follows in a row of
    // `expected` belongs to the other view.
    for (int y = 0; y < view.height(); ++y) {
      ASSERT_EQ(memcmp(&view.at(0, 0, y), &expected.at(0, 0, y), view.width()), 0) << name << " row " << y;
    }
  }
}

const std::string kTwoMbs = kPlainMb + kBrighterMb;
// Fills the default picture of 32 x 16 samples: a plain macroblock on the left and a brighter one
// on the right.
const Slice kWhole = {.macroblocks = kTwoMbs};

TEST(H264, AnswersEachStreamWithItsCode) {
  constexpr int kDamaged = KPIXCD_ERR_DECODE, kNoPicture = KPIXCD_ERR_NO_PICTURE;
  const Data sets = stream(Sps{}, Pps{});
  const Slice first = {0, kPlainMb}, second = {1, kPlainMb};
  // The offsets are left, right, top and bottom, in steps of two luma samples for 4:2:0. With 1 on
  // the left and 14 on the right, 32 - 2 * 15 = 2 columns are left; with 15 on the right none is.
  const auto cropped = [](int right) { return Sps{.crop = "1" + ue(1) + ue(right) + ue(0) + ue(0)}; };
  // Two slice groups of map type 2, a rectangle from macroblock 0 to `last`. The picture has
  // macroblocks 0 and 1, so 1 is the highest corner that fits.
  const auto rectangle = [](int last) { return Pps{.groups = ue(1) + ue(2) + ue(0) + ue(last)}; };
  // Most cases change one thing in a stream that decodes, and several come in pairs on either side
  // of a limit, such as QP steps of -26 and -27.
  const struct {
    const char* what;
    Data data;
    int result;
  } cases[] = {
      {"one slice", stream(sets, kWhole), 0},
      {"slices out of order", stream(sets, second, first), 0},
      {"zeros after each unit", stream(Sps{}, Data(9), Pps{}, Data(9), first, Data(9), second, Data(9)), 0},
      {"small units", stream(nal(9, "000"), nal(12, u(16, 0xFFFF)), nal(14, u(24, 0x800000)), sets, kWhole),
       0},
      {"units after the picture", stream(sets, kWhole, nal(10, ""), nal(0, "")), 0},
      {"a faulty set with a known id", stream(sets, Sps{.profile = 88}, kWhole), 0},
      {"a whole picture after half of one", stream(sets, first, kWhole), 0},
      {"a new size", stream(Sps{.mb_width = 9}, Pps{}, first, Sps{}, kWhole), 0},
      {"another set's crop", stream(sets, Sps{.id = 1, .crop = cropped(99).crop}, kWhole), 0},
      {"a crop that leaves two columns", stream(cropped(14), Pps{}, kWhole), 0},
      {"a crop that leaves none", stream(cropped(15), Pps{}, kWhole), kDamaged},
      {"a crop beyond 16 bits", stream(cropped(65536), Pps{}, kWhole), kDamaged},
      {"a width beyond 16 bits", stream(Sps{.mb_width = 65538}, Pps{}, kWhole), kDamaged},
      {"four bytes", hex("00 00 01 65"), kNoPicture},
      {"no slice", sets, kNoPicture},
      {"no first slice", stream(sets, second), kNoPicture},
      {"no start code", Data(20, 7), kDamaged},
      {"only zeros", Data(20), kDamaged},
      {"no parameter sets", stream(kWhole), kDamaged},
      {"a faulty new set", stream(sets, Sps{.id = 1, .profile = 88}, kWhole), kDamaged},
      {"an unused set of 4:2:2", stream(sets, Sps{.id = 1, .format = ue(2) + ue(0) + ue(0) + "00"}, kWhole),
       0},
      {"4:2:2", stream(Sps{.format = ue(2) + ue(0) + ue(0) + "00"}, Pps{}, kWhole), kDamaged},
      {"transform bypass", stream(Sps{.format = ue(1) + ue(0) + ue(0) + "10"}, Pps{}, kWhole), kDamaged},
      {"the end of the sequence", stream(sets, first, nal(10, ""), second), kDamaged},
      {"a P slice", stream(sets, first, Slice{1, kPlainMb, 5}), kDamaged},
      {"slices that overlap", stream(sets, second, kWhole), kDamaged},
      {"a slice beyond the picture", stream(sets, Slice{2, kPlainMb}), kDamaged},
      {"too many macroblocks", stream(sets, Slice{0, kTwoMbs + kPlainMb}), kDamaged},
      {"pictures that never end", stream(sets, first, first, first, first, first, second), kDamaged},
      {"a thin and tall size", stream(Sps{.mb_height = 4097}, Pps{}, kWhole), kDamaged},
      {"a huge size", stream(Sps{.mb_width = 65536, .mb_height = 65536}, Pps{}, kWhole), kDamaged},
      {"QP 52", stream(sets, Slice{.macroblocks = kTwoMbs, .qp = 52}), kDamaged},
      {"a filter offset of 14", stream(sets, Slice{.macroblocks = kTwoMbs, .filter = ue(0) + se(7) + se(0)}),
       kDamaged},
      {"a QP step of -26", stream(sets, Slice{0, kPlainMb + ue(3) + ue(0) + se(-26) + "1"}), 0},
      {"a QP step of -27", stream(sets, Slice{0, kPlainMb + ue(3) + ue(0) + se(-27) + "1"}), kDamaged},
      {"macroblock type 26", stream(sets, Slice{0, kPlainMb + ue(26)}), kDamaged},
      {"prediction from outside", stream(sets, Slice{0, ue(2) + ue(0) + se(0) + "1" + kPlainMb}), kDamaged},
      {"a rectangle inside", stream(Sps{}, rectangle(1), kWhole), 0},
      {"a rectangle outside", stream(Sps{}, rectangle(2), kWhole), kDamaged},
      {"a map of another size", stream(Sps{}, Pps{.groups = ue(1) + ue(6) + ue(0) + "0"}, kWhole), kDamaged},
  };
  for (const auto& [what, data, result] : cases) EXPECT_EQ(decode(data).result, result) << what;
}

// Four macroblocks, two by two, the last in a slice of its own. With switch 2 its left and upper
// edges are slice edges and stay unfiltered; with 0 they are filtered. The last value of the
// picture set moves the QP of Cr by -12 and leaves that of Cb, so the two planes need different
// thresholds.
TEST(H264, FiltersAsTheSliceSaysWithEachPlanesOwnQp) {
  for (const int filter_switch : {0, 2}) {
    const std::string filter = ue(filter_switch) + se(1) + se(2);
    const Data data = stream(Sps{.mb_height = 2}, Pps{.tail = "00" + se(-12)},
                             Slice{.macroblocks = kBrighterMb + kColouredMb + kBrighterMb, .filter = filter},
                             Slice{.first = 3, .macroblocks = kPlainMb, .filter = filter});
    // The temporary file lives until the end of the whole expression, so it is still there while
    // the reference picture is made from it.
    expect_picture(data, reference_picture(TemporaryFile(data, "stream.264").path()));
  }
}

TEST(H264, ScalesByTheListsInForce) {
  // A list is sent as differences from a start value of 8. The first one reaches `weight`, and the
  // second brings the next value to 0, which means that the last weight is repeated to the end.
  // For 32 these are 24 and -32.
  const auto flat_list = [](int weight) { return "1" + se(weight - 8) + se(-weight); };
  // One list is sent and the flags of the other seven are 0.
  const Sps with_list = {.format = ue(1) + ue(0) + ue(0) + "01" + flat_list(32) + u(7, 0)};
  // Says that lists are present but sends none of the six, so the first is taken from the sequence
  // set or, if that has no lists either, from the standard's default, which starts with 6.
  const Pps falling_back = {.tail = "01" + u(6, 0) + se(0)};
  const std::pair<Data, int> cases[] = {
      {stream(Sps{}, Pps{}), 16},
      {stream(with_list), 32},
      {stream(falling_back), 32},
      {stream(Sps{}), 6},
      {stream(Pps{.tail = "01" + flat_list(64) + u(5, 0) + se(0)}), 64},
  };
  // One decoder for all cases, whose order matters: a case that sends one set relies on the other
  // from an earlier case. The fourth replaces the sequence set alone, and the picture set still in
  // force then falls back to the default list.
  Decoder decoder;
  for (const auto& [sets, weight] : cases) {
    Picture picture(32, 16);
    ASSERT_EQ(decoder.decode(stream(sets, kWhole), &picture), 0);
    // The last sample lies in the brighter macroblock, whose level is scaled by the weight and
    // rounded by 64. Weight 16 gives 288 / 64 = 4, so 132; weight 6 gives 128 / 64 = 2, so 130.
    EXPECT_EQ(picture.at(0, 31, 15), 128 + (weight * 16 + 32) / 64);
  }
}

// Maps of 4 x 3 macroblocks, in which slice group 0 is brighter.
TEST(H264, FollowsTheGrowingSliceGroupMaps) {
  const struct {
    int type, direction, units;
    std::string map;
  } cases[] = {{3, 0, 5, "100010011111"}, {3, 1, 5, "110110011001"}, {3, 0, 10, "100010000000"},
               {4, 0, 5, "000001111111"}, {4, 1, 3, "111111111000"}, {5, 0, 4, "001101110111"},
               {5, 1, 4, "111011101100"}};
  for (const auto& [type, direction, units, map] : cases) {
    // A change rate of one macroblock makes the slice's cycle the number of units that group 0 has
    // grown to, or group 1 where the direction swaps them in types 4 and 5.
    Data data = stream(Sps{4, 3}, Pps{.groups = ue(1) + ue(type) + u(1, direction) + ue(0)});
    for (const char group : {'0', '1'}) {
      // The cycle takes 4 bits, enough for 0 to 12 units. A slice starts at the first macroblock
      // of its group and carries just the group's own, in raster order.
      Slice slice = {.first = static_cast<int>(map.find(group)), .cycle = u(4, units)};
      for (const char other : map) {
        slice.macroblocks += other != group ? "" : group == '0' ? kBrighterMb : kPlainMb;
      }
      data = data + slice;
    }
    const Decoded decoded = decode(data, 64, 48);
    ASSERT_EQ(decoded.result, 0) << map;
    std::string seen;
    for (int i = 0; i < 12; ++i) seen += decoded.picture.at(0, i % 4 * 16, i / 4 * 16) > 128 ? '0' : '1';
    EXPECT_EQ(seen, map);
  }
}

TEST(H264, ReadsUnitsBehindLengths) {
  Data prefixed, expected;
  for (const Data& unit :
       {Data(Sps{.crop = "1" + ue(0) + ue(1) + ue(0) + ue(1)}), Data(Pps{}), Data(kWhole)}) {
    // Start code and length both take 4 bytes, so one can replace the other without moving the
    // unit behind it.
    prefixed = prefixed + be(4, unit.size() - 4) + Data(unit.begin() + 4, unit.end());
    expected = expected + unit;
  }
  Decoder decoder(1);
  EXPECT_EQ(decoder.decode(prefixed), 0);
  EXPECT_EQ(decoder.input, expected);
  // The crop takes two columns and two rows off, yet the size reported is that of the whole
  // macroblocks, 32 x 16.
  EXPECT_THAT((std::array{decoder.info.decoded_width, decoder.info.decoded_height, decoder.info.decoded}),
              ElementsAre(32, 16, 1));
  // A length of 0, then one of 3 with two bytes left.
  EXPECT_EQ(decoder.decode(hex("00 00 00 00 09 10")), KPIXCD_ERR_FORMAT);
  EXPECT_EQ(decoder.decode(hex("00 00 00 03 09 10")), KPIXCD_ERR_FORMAT);
  EXPECT_EQ(decoder.decode({}), KPIXCD_ERR_ARG);
  int error = 0;
  EXPECT_EQ(k264td_create(3, &error, nullptr), nullptr);
  EXPECT_EQ(error, KPIXCD_ERR_ARG);
}

TEST(H264, SurvivesCutAndDamagedStreams) {
  std::mt19937 random(1);
  for (const char* name : {"cabac", "cavlc", "cabac_pcm", "cavlc_pcm"}) {
    const Data whole = clip(name);
    Decoder decoder;
    // Cuts 1, 2, 4, 7, 11, 17 and so on bytes off the end: closely spaced at first, then in
    // growing steps, so that long clips take few rounds.
    for (size_t missing = 1; missing < whole.size(); missing += 1 + missing / 2) {
      EXPECT_LT(decoder.decode(Data(whole.begin(), whole.end() - missing)), 0) << name << " less " << missing;
      Data damaged = whole;
      // Flips one bit. The result is not checked, since a stream with a wrong bit may still
      // decode; what counts is that the call returns and that the same decoder then gives the
      // whole clip correctly.
      damaged[random() % whole.size()] ^= 1 << random() % 8;
      decoder.decode(damaged);
    }
    Picture picture(176, 144);
    ASSERT_EQ(decoder.decode(whole, &picture), 0);
    EXPECT_THAT(picture, SamePlanesAs(reference(name)));
  }
}

TEST(H264, TakesOutEmulationPreventionBytes) {
  const EscapedPcm pcm;
  const Data escapes = hex("00 00 03 00 00 03");
  // Makes sure that the stream holds two escapes in a row. The count of zeros has to start again
  // after a byte is taken out, or the second 03 would be missed.
  ASSERT_NE(std::search(pcm.data.begin(), pcm.data.end(), escapes.begin(), escapes.end()), pcm.data.end());
  EXPECT_THAT(decode(pcm.data).picture, SamePlanesAs(pcm.picture));
}

TEST(H264, RecoversFromLackOfMemory) {
  const std::string header = Slice{}.header() + ue(25);
  // The samples of an I_PCM macroblock start at a byte boundary. The negated size modulo 8 is the
  // number of bits missing, 3 for a header of 13 bits. Then come 384 bytes, 256 of luma and 64 for
  // each chroma plane.
  const Data black_samples = nal(0x65, header + u(-header.size() % 8, 0) + std::string(384 * 8, '0'));
  const Data data = stream(Sps{1, 1}, Pps{.groups = ue(1) + ue(6) + ue(0) + "0"}, black_samples);
  // Makes a later allocation fail in each round and stops at the first round in which none did, so
  // the number of allocations need not be known here.
  for (int number = 0;; ++number) {
    Decoder decoder;
    int result = 0;
    {
      // Lives in a block of its own so that memory is to be had again when the same decoder is
      // tried once more below.
      const FailingAllocation failure(number);
      result = decoder.decode(data);
      if (!failure.happened()) break;
    }
    EXPECT_EQ(result, KPIXCD_ERR_DECODE);
    EXPECT_EQ(decoder.decode(data), 0);
  }
}

}  // namespace
}  // namespace kpix::test
